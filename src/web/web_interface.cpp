/*
 * Wires the two responders to two page servers. It reads the web settings once, resolves the
 * listen address, and opens the thermometer server before the camera server. Each server calls
 * back into its responder through a lambda that holds `this`.
 */
#include "web/web_interface.h"

#include "core/station_state.h"
#include "web/bind_address.h"

namespace nembra {

namespace {

std::unique_ptr<PageServer> openServer(std::uint16_t port, const QHostAddress& address, PageOperation page,
                                       const ErrorReport& report, PageServerLimits limits) {
    auto server = std::make_unique<PageServer>(std::move(page), report, limits);
    server->open(port, address);
    return server;
}

}  // namespace

WebInterface::WebInterface(StationState& state, ChannelMatrix& channels, ErrorReport report, PageServerLimits limits)
    : thermo_(state), camera_(state, channels) {
    const WebConfig config = webConfig(state.settings());
    // Without a bind setting the servers listen on every IPv4 address.
    listenAddress_ =
        config.bind ? QHostAddress(QString::fromStdString(*config.bind)) : QHostAddress(QHostAddress::AnyIPv4);
    // The lambda captures `this`, so the server must not outlive thermo_; the same holds for
    // camera_ below.
    thermoServer_ = openServer(
        config.thermoPort, listenAddress_, [this](std::string_view request) { return thermo_.thermoPage(request); },
        report, limits);
    cameraServer_ = openServer(
        config.cameraPort, listenAddress_, [this](std::string_view request) { return camera_.cameraPage(request); },
        report, limits);
}

WebInterface::~WebInterface() {
    // Closes the thermometer server before the camera server, the reverse of the members' default
    // order. Both go before the responders their lambdas call.
    thermoServer_.reset();
    cameraServer_.reset();
}

}  // namespace nembra
