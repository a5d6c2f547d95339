#include "app/station_ports.h"

#include "core/journal.h"
#include "core/setting_keys.h"
#include "http/station_site.h"
#include "web/camera_responder.h"
#include "web/thermo_responder.h"

namespace nembra {

namespace {

void warnHistoryPage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        journalLine(std::string("history page: ") + e.what());
    } catch (...) {
        journalLine("history page: unknown error");
    }
}

std::uint16_t defaultPort(const SettingKey& key) { return static_cast<std::uint16_t>(defaultInteger(key)); }

}  // namespace

std::vector<PortRow> stationPorts(ThermoResponder& thermo, CameraResponder& camera, StationSite& site,
                                  const ErrorReport& pageErrors) {
    using enum PortFailure;
    // name, key, default, may be off, what answers it, its errors, a failure, own thread
    return {
        {kThermometerPage, keys::thermoPort.name, defaultPort(keys::thermoPort), false,
         [&thermo](std::string_view request) { return thermo.thermoPage(request); }, pageErrors, stopsTheStation,
         false},
        {kCameraPage, keys::cameraPort.name, defaultPort(keys::cameraPort), false,
         [&camera](std::string_view request) { return camera.cameraPage(request); }, pageErrors, stopsTheStation,
         false},
        // /metrics, and the history's page and exports while it runs; a year
        // of charts takes a while, so it is answered away from the main loop.
        {kHistoryPage, keys::historyPort.name, defaultPort(keys::historyPort), true,
         [&site](std::string_view request) -> std::optional<std::string> { return site.answer(request); },
         warnHistoryPage, leavesItOut, true},
    };
}

}  // namespace nembra
