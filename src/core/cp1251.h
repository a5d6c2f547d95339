// Windows-1251: the single-byte code page of every text the station stores,
// serves or sends. Literals are written in UTF-8 in the source and turned into
// Windows-1251 bytes at compile time with the _cp suffix:
//
//     constexpr std::string_view caption = "Выход"_cp;
//
// A character that the code page lacks is a compile error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nembra {

// Unicode code points of the bytes 0x80 to 0xFF (0 where the code page has none).
inline constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The Unicode code point of one Windows-1251 byte (0 for the one unassigned byte 0x98).
constexpr char32_t cp1251ToUnicode(unsigned char byte) {
    return byte < 0x80 ? char32_t(byte) : char32_t(kCp1251High[byte - 0x80]);
}

// The Windows-1251 byte of a code point, or -1 when the code page lacks it.
constexpr int unicodeToCp1251(char32_t cp) {
    if (cp < 0x80) return int(cp);
    for (std::size_t i = 0; i < kCp1251High.size(); ++i)
        if (kCp1251High[i] != 0 && kCp1251High[i] == cp) return int(0x80 + i);
    return -1;
}

namespace detail {

// Decodes one UTF-8 sequence at s[i]; advances i. Returns 0xFFFFFFFF on a bad sequence.
constexpr char32_t decodeUtf8(const char* s, std::size_t n, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
        ++i;
        return 0xFFFFFFFF;
    }
    char32_t cp = extra == 0 ? b0 : char32_t(b0 & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= n || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFFFFFF;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return cp;
}

template <std::size_t N>
struct Cp1251Literal {
    char bytes[N]{};
    std::size_t size = 0;

    consteval Cp1251Literal(const char (&utf8)[N]) {
        std::size_t i = 0;
        while (i < N - 1) {
            char32_t cp = decodeUtf8(utf8, N - 1, i);
            int b = cp == 0xFFFFFFFF ? -1 : unicodeToCp1251(cp);
            if (b < 0) throw "character outside Windows-1251";  // compile error
            bytes[size++] = static_cast<char>(b);
        }
    }
};

}  // namespace detail

inline namespace literals {
template <detail::Cp1251Literal L>
constexpr std::string_view operator""_cp() {
    return std::string_view(L.bytes, L.size);
}
}  // namespace literals

// Run-time conversions. Characters the code page lacks become '?'.
std::string utf8ToCp1251(std::string_view utf8);
std::string cp1251ToUtf8(std::string_view bytes);
std::u16string cp1251ToUtf16(std::string_view bytes);
std::string utf16ToCp1251(std::u16string_view text);

// True for text that is valid UTF-8 and holds at least one character beyond
// ASCII: what a text editor saving in UTF-8 writes. Windows-1251 text with
// Cyrillic letters almost never passes.
bool isUtf8Text(std::string_view bytes);

// Upper case of one Windows-1251 byte: Latin and Cyrillic letters, Ё, and the
// other letters of the Cyrillic block.
unsigned char cp1251Upper(unsigned char byte);

// Case-insensitive equality in Windows-1251, folding Cyrillic letters too.
bool equalsIgnoreCaseCp1251(std::string_view a, std::string_view b);

}  // namespace nembra
