// The settings list: the lines of settings.ini as Windows-1251 byte strings, in
// file order, with the lookups and the integer conversion the station uses.
// Plain logic: no files here (see settings_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nembra {

class SettingsList {
public:
    // The file's own encoding. The station's settings are Windows-1251; a
    // text editor may have saved the file as UTF-8, and it is written back
    // the way it was read.
    enum class Encoding { cp1251, utf8 };

    SettingsList() = default;

    // Splits file bytes into entries: a line ends at CR LF, a lone CR or a lone
    // LF (one CR, then one LF, are consumed), a NUL ends the text, and a line end
    // at the very end gives no extra entry. Text that is valid UTF-8 with
    // characters beyond ASCII is taken as UTF-8 (isUtf8Text).
    static SettingsList parse(std::string_view bytes);

    // Every entry followed by CR LF, the last one too, in the file's encoding:
    // entries that were not set keep their bytes.
    std::string serialize() const;

    // The value after the first "=" of the first entry whose name equals `name`
    // ignoring case (Cyrillic folded too), in Windows-1251; empty when there
    // is none.
    std::string value(std::string_view name) const;

    // Whether an entry has that name (ignoring case): tells a key that is
    // there with an empty value from a missing one.
    bool contains(std::string_view name) const { return find(name) != entries_.end(); }

    // Replaces the first matching entry by name=value (Windows-1251, spelled as
    // given), or appends it when the key is missing.
    void setValue(std::string_view name, std::string_view value);

    // The lines as in the file, in its encoding.
    const std::vector<std::string>& entries() const { return entries_; }
    Encoding encoding() const { return encoding_; }

private:
    std::vector<std::string>::const_iterator find(std::string_view name) const;
    std::string toStation(std::string_view fileText) const;

    std::vector<std::string> entries_;
    Encoding encoding_ = Encoding::cp1251;
};

// The content of a new settings file: the keys of settingKeys() that are
// among its lines, each with its default and CR LF.
std::string defaultSettingsText();

// Leading blanks, an optional sign, then decimal digits or hexadecimal digits
// after "$", "x", "X", "0x" or "0X"; nothing after the digits; 32 bits.
std::optional<std::int32_t> convertInteger(std::string_view text);

// A TCP port from a setting: the default when the text does not convert or
// the number is not a port (1 to 65535).
std::uint16_t portFromSetting(std::string_view text, std::uint16_t defaultPort);

using ChannelArray = std::array<std::int32_t, 8>;

struct ChannelStrings {
    ChannelArray states{};  // from checkS
    ChannelArray holds{};   // from checkU
};

// One digit a channel, channel 0 first, read channel by channel: state k, then
// hold k. Throws ConvertError ("'%s' is not a valid integer value") at the
// first character that is not a digit or is missing; characters after the
// eighth are ignored.
ChannelStrings parseChannelStrings(std::string_view checkS, std::string_view checkU);

// The decimal texts of the eight values joined without separator.
std::string channelString(const ChannelArray& values);

}  // namespace nembra
