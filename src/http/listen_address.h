// Where the station's ports listen: the address of `WEB-Server Bind` and
// each port from its key in settings.ini.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace nembra {

// Nothing (every IPv4 address) when the setting is missing or empty; else
// the one IPv4 address it names in dotted form ("127.0.0.1"), blanks around
// it ignored. Throws NetworkError for anything else: a typo must not open
// the outputs to the whole network.
std::optional<std::string> bindAddress(std::string_view setting);

// The port of `key`: `fallback` when the key is missing. A port that may be
// switched off has none when its value is empty or 0, and any other value
// that is not a port (1 to 65535) throws ConvertError naming the key and the
// value: such a port stays closed rather than open on a port nobody chose.
// Any other port takes `fallback` for all of these, as it always has.
std::optional<std::uint16_t> listenPort(const SettingsList& settings, std::string_view key, std::uint16_t fallback,
                                        bool mayBeOff);

}  // namespace nembra
