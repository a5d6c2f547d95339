// A user's run that finds its page port taken, while the system service
// runs: the line that says who holds the ports and how to free them, so that
// a desktop user does not take it for a fault of the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nembra {

// systemd keeps this file (a link to the invocation id, dangling on purpose)
// for as long as the unit is active. Reading it needs no subprocess and no
// D-Bus.
inline constexpr std::string_view kSystemServiceMarker = "/run/systemd/units/invocation:nembra.service";

struct PagePorts {
    std::uint16_t thermometer = 0;
    std::uint16_t camera = 0;
};

// True when `marker` exists as a file or link (a dangling one too).
bool systemServiceActive(const std::filesystem::path& marker);

// The line that follows "not started: <reason>": when `reason` is a port
// in use and the service's marker exists, that the system service runs and
// holds the ports, where its pages are and how to stop it; nothing
// otherwise (another reason, or the port held by something else).
std::optional<std::string> serviceHoldsPortsLine(std::string_view reason, const std::filesystem::path& marker,
                                                 PagePorts ports);

}  // namespace nembra
