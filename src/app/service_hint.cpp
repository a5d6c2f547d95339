#include "app/service_hint.h"

#include <system_error>

namespace nembra {

namespace {

// How listenFailure names EADDRINUSE; a port refused for lack of the
// capability or not a port at all says something else.
constexpr std::string_view kInUse = "already in use";

std::string pageAddress(std::uint16_t port) { return "http://localhost:" + std::to_string(port) + "/"; }

}  // namespace

bool systemServiceActive(const std::filesystem::path& marker) {
    std::error_code error;
    return std::filesystem::symlink_status(marker, error).type() != std::filesystem::file_type::not_found && !error;
}

std::optional<std::string> serviceHoldsPortsLine(std::string_view reason, const std::filesystem::path& marker,
                                                 PagePorts ports) {
    if (reason.find(kInUse) == std::string_view::npos || !systemServiceActive(marker)) return std::nullopt;
    return "the system service nembra.service already runs and holds the ports: its pages are at " +
           pageAddress(ports.thermometer) + " and " + pageAddress(ports.camera) +
           "; stop it with \"systemctl stop nembra\" to run nembra at the desktop";
}

}  // namespace nembra
