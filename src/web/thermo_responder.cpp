/*
 * Answers one thermometer request. The request may first change the unit mode shared by all
 * clients. The page is then built from the station's current temperature, the frost forecast from
 * t13 and t21, the sensor status and the clock's text.
 */
#include "web/thermo_responder.h"

#include "core/station_state.h"
#include "weather/forecast.h"
#include "web/thermo_page.h"

namespace nembra {

std::optional<std::string> ThermoResponder::thermoPage(std::string_view request) {
    try {
        // Applied before the page is built, so the answer already shows the unit just chosen; the
        // mode stays for later requests from any client.
        applyUnitChoice(request, fahrenheitMode_);
        return thermoPageText({.curTemp = state_.curTemp.load(),
                               .fahrenheitMode = fahrenheitMode_,
                               .sensorStatus = state_.sensorStatus,
                               .forecast = frostForecast(state_.t13.load(), state_.t21.load()),
                               .timeOfDay = clockText(state_.clock.now())});
    } catch (...) {
        return std::nullopt;  // the connection is left to the client and the time limit
    }
}

}  // namespace nembra
