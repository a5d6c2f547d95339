#include "web/web_interface.h"

#include "core/station_state.h"
#include "web/bind_address.h"

namespace nembra {

namespace {

std::unique_ptr<PageServer> openServer(const StationState& state, std::string_view portSetting,
                                       std::uint16_t defaultPort, PageOperation page, const ErrorReport& report,
                                       PageServerLimits limits) {
    const auto bind = bindAddress(state.settingValue("WEB-Server Bind"));
    auto server = std::make_unique<PageServer>(std::move(page), report, limits);
    server->open(portFromSetting(state.settingValue(portSetting), defaultPort),
                 bind ? QHostAddress(QString::fromStdString(*bind)) : QHostAddress(QHostAddress::AnyIPv4));
    return server;
}

}  // namespace

WebInterface::WebInterface(StationState& state, ChannelMatrix& channels, ErrorReport report,
                           PageServerLimits limits)
    : thermo_(state), camera_(state, channels) {
    thermoServer_ = openServer(state, "WEB-ServerT Port", 500,
                               [this](std::string_view request) { return thermo_.thermoPage(request); }, report,
                               limits);
    cameraServer_ = openServer(state, "WEB-ServerU Port", 501,
                               [this](std::string_view request) { return camera_.cameraPage(request); }, report,
                               limits);
}

WebInterface::~WebInterface() {
    thermoServer_.reset();
    cameraServer_.reset();
}

}  // namespace nembra
