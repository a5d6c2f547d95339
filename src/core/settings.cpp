/*
 * Holds settings.ini as raw lines in the file's own encoding and converts to or from Windows-1251
 * only when a name or value is read or written: parse splits the bytes and picks the encoding,
 * find, value and setValue translate through toStation or cp1251ToUtf8, and serialize writes the
 * lines back. Beside it are the integer parser, a port check built on it, and the eight-channel
 * digit strings.
 */
#include "core/settings.h"

#include <limits>

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/setting_keys.h"

namespace nembra {

SettingsList SettingsList::parse(std::string_view bytes) {
    SettingsList list;
    // Everything from the first NUL on is dropped before both the splitting and the encoding test.
    if (auto nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        list.entries_.emplace_back(bytes.substr(pos, end - pos));
        pos = end;
        // One CR, then one LF, make a single line end: CR CR LF between "a" and "b" gives "a", an
        // empty entry and "b", and a final line end adds no empty entry because the loop stops.
        if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    if (isUtf8Text(bytes)) list.encoding_ = Encoding::utf8;
    return list;
}

std::string SettingsList::toStation(std::string_view fileText) const {
    return encoding_ == Encoding::utf8 ? utf8ToCp1251(fileText) : std::string(fileText);
}

std::string SettingsList::serialize() const {
    std::string out;
    for (const auto& entry : entries_) {
        out += entry;
        out += "\r\n";
    }
    return out;
}

std::vector<std::string>::const_iterator SettingsList::find(std::string_view name) const {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        auto eq = it->find('=');
        // The part before the first = is converted to Windows-1251 before comparing; a line
        // without = never matches.
        if (eq != std::string::npos && equalsIgnoreCaseCp1251(toStation(std::string_view(*it).substr(0, eq)), name))
            return it;
    }
    return entries_.end();
}

std::string SettingsList::value(std::string_view name) const {
    auto it = find(name);
    return it == entries_.end() ? std::string() : toStation(std::string_view(*it).substr(it->find('=') + 1));
}

void SettingsList::setValue(std::string_view name, std::string_view value) {
    std::string entry = std::string(name) + "=" + std::string(value);
    // Built in Windows-1251 and converted for a UTF-8 file, so all entries keep the file's
    // encoding.
    if (encoding_ == Encoding::utf8) entry = cp1251ToUtf8(entry);
    auto it = find(name);
    if (it == entries_.end())
        entries_.push_back(std::move(entry));
    else
        entries_[it - entries_.begin()] = std::move(entry);
}

std::string defaultSettingsText() {
    std::string text;
    for (const SettingKey* key : settingKeys()) {
        if (key->defaultLine == DefaultLine::no) continue;
        text += key->name;
        text += '=';
        text += key->defaultValue;
        text += "\r\n";
    }
    return text;
}

namespace {

int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips a hexadecimal prefix; true when there was one.
bool takeHexPrefix(std::string_view& text) {
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::int32_t> convertInteger(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const bool hex = takeHexPrefix(text);
    if (text.empty()) return std::nullopt;

    // Decimal numbers must fit as signed values; hexadecimal ones may use all 32
    // bits, as "$FFFFFFFF" for -1.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (char c : text) {
        int d = digitValue(c, hex);
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + d;
        // Checked after every digit, so value never exceeds limit times 16 plus 15 and cannot
        // overflow 64 bits; "2147483648" fails at its last digit.
        if (value > limit) return std::nullopt;
    }
    auto bits = static_cast<std::uint32_t>(value);
    // Unsigned negation wraps modulo 2^32, so 0x80000000 becomes INT32_MIN without signed
    // overflow.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::uint16_t portFromSetting(std::string_view text, std::uint16_t defaultPort) {
    auto value = convertInteger(text);
    // "$FFFF" gives 65535; "0", "-5", "70000" and "80x" give defaultPort.
    if (!value || *value < 1 || *value > 65535) return defaultPort;
    return static_cast<std::uint16_t>(*value);
}

namespace {

std::int32_t channelDigit(std::string_view text, std::size_t k, std::string_view key) {
    if (k < text.size() && text[k] >= '0' && text[k] <= '9') return text[k] - '0';
    std::string shown = k < text.size() ? std::string(1, text[k]) : std::string();
    throw ConvertError("'" + shown + "' is not a valid integer value", std::string(key));
}

}  // namespace

ChannelStrings parseChannelStrings(std::string_view checkS, std::string_view checkU) {
    ChannelStrings result;
    for (std::size_t k = 0; k < 8; ++k) {
        // The reads alternate, so a short checkU throws at channel k before channel k+1 of checkS
        // is read.
        result.states[k] = channelDigit(checkS, k, keys::checkS.name);
        result.holds[k] = channelDigit(checkU, k, keys::checkU.name);
    }
    return result;
}

std::string channelString(const ChannelArray& values) {
    std::string text;
    // Each value's decimal text as it is: {1,0,0,0,0,0,0,2} gives "10000002".
    for (auto v : values) text += std::to_string(v);
    return text;
}

}  // namespace nembra
