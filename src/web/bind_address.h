// Where the page servers listen: `WEB-Server Bind` and the two pages' ports.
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

// The web part's settings, read once at start; the history's page listens
// on the same address.
struct WebConfig {
    std::optional<std::string> bind;  // see bindAddress
    std::uint16_t thermoPort = 0;     // WEB-ServerT Port, 500 when it is no port
    std::uint16_t cameraPort = 0;     // WEB-ServerU Port, 501 when it is no port
};

// Throws NetworkError for a bad WEB-Server Bind.
WebConfig webConfig(const SettingsList& settings);

}  // namespace nembra
