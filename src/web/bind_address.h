// The address the page servers listen on, from `WEB-Server Bind`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nembra {

// Nothing (every IPv4 address) when the setting is missing or empty; else
// the one IPv4 address it names in dotted form ("127.0.0.1"), blanks around
// it ignored. Throws NetworkError for anything else: a typo must not open
// the outputs to the whole network.
std::optional<std::string> bindAddress(std::string_view setting);

}  // namespace nembra
