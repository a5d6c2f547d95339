// The SETTINGS section of the manual page, written from the settings
// registry, so that the page names every key the station reads with its
// default and meaning, and never a key it no longer reads.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/setting_keys.h"

namespace nembra {

// The line of the page template that the section replaces.
inline constexpr std::string_view kSettingsMarker = R"(.\" settings table)";

// Windows-1251 text as roff prints it on a text line or in a quoted macro
// argument: the backslash, the minus sign and the double quote escaped,
// every character beyond ASCII as its Unicode name (so the page is plain
// ASCII whatever encoding man assumes), and a leading "." or "'" kept from
// being read as a request.
std::string roffText(std::string_view cp1251);

// The section: a paragraph on the file, then one tagged paragraph per key,
// in the order of `keys`.
std::string manSettingsSection(std::span<const SettingKey* const> keys);

// `page` with its marker line replaced by `section`. Throws Error when the
// page has no marker line.
std::string withSettingsSection(std::string_view page, std::string_view section);

}  // namespace nembra
