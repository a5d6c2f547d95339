#include "web/web_interface.h"

#include "app/fatal_error.h"
#include "app/station.h"

namespace nembra {

namespace {

std::unique_ptr<PageServer> openServer(Station& station, std::string_view portSetting, std::uint16_t defaultPort,
                                       PageOperation page, PageServerLimits limits) {
    const bool gui = station.options().gui;
    auto server = std::make_unique<PageServer>(
        std::move(page), [gui](std::exception_ptr error) { reportHandlerError(error, gui); }, limits);
    server->open(portFromSetting(station.state().settingValue(portSetting), defaultPort));
    return server;
}

}  // namespace

WebInterface::WebInterface(Station& station, PageServerLimits limits) : thermo_(station), camera_(station) {
    thermoServer_ = openServer(station, "WEB-ServerT Port", 500,
                               [this](std::string_view request) { return thermo_.thermoPage(request); }, limits);
    cameraServer_ = openServer(station, "WEB-ServerU Port", 501,
                               [this](std::string_view request) { return camera_.cameraPage(request); }, limits);
}

WebInterface::~WebInterface() {
    thermoServer_.reset();
    cameraServer_.reset();
}

}  // namespace nembra
