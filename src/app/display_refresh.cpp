/*
 * Takes the station's current reading, stores it as the 13:00 or 21:00 capture when one is due,
 * and builds the icon's text and tip.
 */
#include "app/display_refresh.h"

#include "core/station_state.h"
#include "weather/captures.h"
#include "weather/report.h"
#include "weather/sensor_lines.h"

namespace nembra {

IconTexts refreshReadings(StationState& state, const SensorList& sensors) {
    const std::int32_t temp = state.curTemp;
    const std::optional<DailyCapture> due = captureDueAt(state.clock.now());
    if (due == DailyCapture::t13) state.t13 = temp;
    if (due == DailyCapture::t21) state.t21 = temp;
    return {degreesText(temp), tipWithSensorLines(trayHintText(temp), sensors)};
}

}  // namespace nembra
