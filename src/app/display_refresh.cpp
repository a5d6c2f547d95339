#include "app/display_refresh.h"

#include "core/station_state.h"
#include "weather/report.h"

namespace nembra {

IconTexts refreshReadings(StationState& state) {
    const LocalTime now = state.clock.now();
    const std::int32_t temp = state.curTemp;
    if (now.hour == 13 && now.minute == 0) state.t13 = temp;
    if (now.hour == 21 && now.minute == 0) state.t21 = temp;
    return {degreesText(temp), trayHintText(temp)};
}

}  // namespace nembra
