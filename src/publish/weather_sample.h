// What a weather network is sent: the shown sensor's reading at one instant,
// the units the networks ask for, and where the station stands. Plain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/sensor_list.h"
#include "core/settings.h"

namespace nembra {

struct WeatherSample {
    std::int64_t utcSeconds = 0;
    std::int32_t centiCelsius = 0;
    std::optional<std::int32_t> centiPercent;
    std::optional<std::int32_t> centiDewPoint;
};

// The shown sensor's reading at `utcSeconds`; nothing when no sensor is
// shown, it is absent or it has no temperature (stale data is never sent).
std::optional<WeatherSample> sampleOf(const SensorList& sensors, std::int64_t utcSeconds);

// °F in tenths from °C in hundredths, halves away from zero: 2140 -> 705.
std::int32_t tenthsFahrenheit(std::int32_t centiCelsius);
// The same as text: "70.5", "-40", "30.2".
std::string fahrenheitText(std::int32_t centiCelsius);
// Whole °F, halves away from zero: 2140 -> 71, -100 -> 30.
std::int32_t wholeFahrenheit(std::int32_t centiCelsius);
// Tenths of °C as text: 2146 -> "21.5".
std::string celsiusTenthsText(std::int32_t centiCelsius);
// Whole percent, halves up, within 0..100.
std::int32_t wholePercent(std::int32_t centiPercent);

// "2026-12-17 04:51:49".
std::string utcText(std::int64_t utcSeconds);

// Where the station stands, in millionths of a degree (north and east
// positive) and whole metres.
struct StationLocation {
    std::int64_t microLatitude = 0;
    std::int64_t microLongitude = 0;
    std::optional<std::int32_t> elevation;
};

// From Station_latitude, Station_longitude, Station_elevation. Nothing when
// latitude or longitude is missing or empty; throws ConvertError naming the
// key for a text that is no decimal number or out of range.
std::optional<StationLocation> stationLocation(const SettingsList& settings);

// A decimal text ("51.4778", "-0.5") in millionths; nothing for anything else.
std::optional<std::int64_t> parseMillionths(std::string_view text);

}  // namespace nembra
