/*
 * Reads an integer aloud in Russian words by taking off groups of a thousand from the largest
 * scale down. Each group is read by appendTriple in its scale's gender and followed by the scale
 * noun in the form formOf picks. degreeWordFor picks the noun for degrees the same way from the
 * number's magnitude, and spokenTemperature joins the two.
 */
#include "spoken_temperature.h"

#include <array>
#include <string_view>

namespace nembra {

namespace {

enum class Gender { Masculine, Feminine };

// Which of the three noun forms a count takes: 1 (один градус), 2 (два
// градуса) or 5 (пять градусов); 11 to 14 take the third.
int formOf(std::uint64_t n) {
    const std::uint64_t lastTwo = n % 100, last = n % 10;
    // 112 gives lastTwo 12 and the third form ("сто двенадцать градусов"); 21 gives last 1 and the
    // first ("двадцать один градус").
    if (lastTwo >= 11 && lastTwo <= 14) return 5;
    if (last == 1) return 1;
    if (last >= 2 && last <= 4) return 2;
    return 5;
}

constexpr std::array<std::string_view, 20> kUnits = {
    "ноль",         "один",       "два",         "три",        "четыре",       "пять",        "шесть",
    "семь",         "восемь",     "девять",      "десять",     "одиннадцать",  "двенадцать",  "тринадцать",
    "четырнадцать", "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
// Entries 0 and 1 are empty: tens are only read for n of 20 or more.
constexpr std::array<std::string_view, 10> kTens = {"",          "",           "двадцать",  "тридцать",    "сорок",
                                                    "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
constexpr std::array<std::string_view, 10> kHundreds = {"",        "сто",      "двести",  "триста",    "четыреста",
                                                        "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот"};

void append(std::string& out, std::string_view word) {
    if (!out.empty()) out += ' ';
    out += word;
}

// 1 to 999 in words.
void appendTriple(std::string& out, unsigned n, Gender gender) {
    if (n >= 100) append(out, kHundreds[n / 100]);
    n %= 100;
    if (n >= 20) {
        append(out, kTens[n / 10]);
        n %= 10;
    }
    if (n == 0) return;
    // Only thousands are feminine: 21000 reads "двадцать одна тысяча", 2000 "две тысячи".
    if (gender == Gender::Feminine && n == 1)
        append(out, "одна");
    else if (gender == Gender::Feminine && n == 2)
        append(out, "две");
    else
        append(out, kUnits[n]);
}

struct Scale {
    std::uint64_t size;
    Gender gender;
    std::array<std::string_view, 3> forms;  // for 1, 2 and 5
};

// Largest first: the loop in russianNumberWords takes each group off in this order.
constexpr std::array<Scale, 3> kScales = {{
    {1'000'000'000, Gender::Masculine, {"миллиард", "миллиарда", "миллиардов"}},
    {1'000'000, Gender::Masculine, {"миллион", "миллиона", "миллионов"}},
    {1'000, Gender::Feminine, {"тысяча", "тысячи", "тысяч"}},
}};

std::string_view pick(const std::array<std::string_view, 3>& forms, std::uint64_t n) {
    const int form = formOf(n);
    return forms[form == 1 ? 0 : form == 2 ? 1 : 2];
}

// Negating in unsigned arithmetic gives 2^63 for the smallest int64 value without overflow.
std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
}

}  // namespace

std::string russianNumberWords(std::int64_t value) {
    std::uint64_t n = magnitude(value);
    std::string out = value < 0 ? "минус" : "";
    if (n == 0) {
        append(out, kUnits[0]);
        return out;
    }
    // Numbers past the largest scale read their count of billions in words too.
    if (n >= 1000 * kScales[0].size) {
        const std::uint64_t billions = n / kScales[0].size;
        append(out, russianNumberWords(std::int64_t(billions)));
        append(out, pick(kScales[0].forms, billions));
        n %= kScales[0].size;
    }
    for (const Scale& scale : kScales) {
        // After the branch above n is under 10^12, so every count is below 1000 as appendTriple
        // needs.
        const auto count = unsigned(n / scale.size);
        if (count == 0) continue;
        appendTriple(out, count, scale.gender);
        append(out, pick(scale.forms, count));
        n %= scale.size;
    }
    if (n > 0) appendTriple(out, unsigned(n), Gender::Masculine);
    return out;
}

std::string degreeWordFor(std::int64_t value) {
    return std::string(pick({"градус", "градуса", "градусов"}, magnitude(value)));
}

std::string spokenTemperature(std::int32_t celsius) {
    return russianNumberWords(celsius) + " " + degreeWordFor(celsius);
}

}  // namespace nembra
