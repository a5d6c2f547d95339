#include "web/thermo_responder.h"

#include "app/clock.h"
#include "app/station.h"
#include "weather/forecast.h"
#include "web/thermo_page.h"

namespace nembra {

std::optional<std::string> ThermoResponder::thermoPage(std::string_view request) {
    try {
        applyUnitChoice(request, fahrenheitMode_);
        const StationState& state = station_.state();
        return thermoPageText({.curTemp = state.curTemp.load(),
                               .fahrenheitMode = fahrenheitMode_,
                               .sensorStatus = state.sensorStatus,
                               .forecast = frostForecast(state.t13.load(), state.t21.load()),
                               .timeOfDay = clockText(localNow())});
    } catch (...) {
        return std::nullopt;  // the connection is left to the client and the time limit
    }
}

}  // namespace nembra
