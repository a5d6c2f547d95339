#include "app/station_ports.h"

#include "core/settings_file.h"
#include "http/station_site.h"
#include "web/camera_responder.h"
#include "web/thermo_responder.h"

namespace nembra {

namespace {

void warnHistoryPage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        warnOnStandardError(std::string("history page: ") + e.what());
    } catch (...) {
        warnOnStandardError("history page: unknown error");
    }
}

}  // namespace

std::vector<PortRow> stationPorts(ThermoResponder& thermo, CameraResponder& camera, StationSite& site,
                                  const ErrorReport& pageErrors) {
    using enum PortFailure;
    // name, key, default, may be off, what answers it, its errors, a failure, own thread
    return {
        {kThermometerPage, "WEB-ServerT Port", 500, false,
         [&thermo](std::string_view request) { return thermo.thermoPage(request); }, pageErrors, stopsTheStation,
         false},
        {kCameraPage, "WEB-ServerU Port", 501, false,
         [&camera](std::string_view request) { return camera.cameraPage(request); }, pageErrors, stopsTheStation,
         false},
        // /metrics, and the history's page and exports while it runs; a year
        // of charts takes a while, so it is answered away from the main loop.
        {kHistoryPage, "WEB-ServerH Port", 8502, true,
         [&site](std::string_view request) -> std::optional<std::string> { return site.answer(request); },
         warnHistoryPage, leavesItOut, true},
    };
}

}  // namespace nembra
