/*
 * Turns the shown sensor's reading into what weather networks are sent: a sample taken at one UTC
 * instant, temperatures and humidity in the units and precision the networks use, a UTC timestamp
 * text, and the station's coordinates read from the settings. All arithmetic stays in integers
 * (hundredths, tenths or millionths), and every rounding goes through roundedDivide, which rounds
 * halves away from zero. stationLocation parses its three settings with parseMillionths. Once
 * latitude and longitude are both set, it throws ConvertError instead of returning nothing.
 */
#include "publish/weather_sample.h"

#include <cstdio>

#include "core/clock.h"
#include "core/errors.h"
#include "core/hundredths.h"
#include "core/setting_keys.h"

namespace nembra {

namespace {

// n / d rounded half away from zero, d > 0.
std::int64_t roundedDivide(std::int64_t n, std::int64_t d) { return n >= 0 ? (n + d / 2) / d : (n - d / 2) / d; }

// Pads a value below 10 with one leading zero: 4 becomes "04", 17 stays "17".
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::optional<WeatherSample> sampleOf(const SensorList& sensors, std::int64_t utcSeconds) {
    const SensorReading* shown = shownSensor(sensors);
    // Only the temperature is required; humidity and dew point pass through as they are, possibly
    // empty.
    if (!shown || !shown->present || !shown->centiCelsius) return std::nullopt;
    return WeatherSample{utcSeconds, *shown->centiCelsius, shown->centiPercent, shown->centiDewPoint};
}

// °F = °C * 9/5 + 32: in tenths, centi * 9 / 50 + 320.
std::int32_t tenthsFahrenheit(std::int32_t centiCelsius) {
    // Worked example: 2140 * 9 = 19260, plus 16000 (320 tenths times 50) = 35260, and 35260 / 50 =
    // 705.2, rounded to 705. Widening to 64 bits keeps the product from overflowing.
    return static_cast<std::int32_t>(roundedDivide(std::int64_t(centiCelsius) * 9 + 16000, 50));
}

// Scales tenths back to hundredths for hundredthsText, so 705 becomes 7050.
std::string fahrenheitText(std::int32_t centiCelsius) { return hundredthsText(tenthsFahrenheit(centiCelsius) * 10); }

std::int32_t wholeFahrenheit(std::int32_t centiCelsius) {
    // Same numerator as tenthsFahrenheit, divided by 500 for whole degrees: -100 gives -900 +
    // 16000 = 15100, and 15100 / 500 = 30.2, rounded to 30.
    return static_cast<std::int32_t>(roundedDivide(std::int64_t(centiCelsius) * 9 + 16000, 500));
}

std::string celsiusTenthsText(std::int32_t centiCelsius) {
    // Rounds to tenths first, then goes back to hundredths: 2146 / 10 = 214.6 rounds to 215, and
    // times 10 gives 2150.
    return hundredthsText(static_cast<std::int32_t>(roundedDivide(centiCelsius, 10) * 10));
}

std::int32_t wholePercent(std::int32_t centiPercent) {
    // Rounds first, then clamps: 10049 gives 100, 10050 gives 101 and is capped at 100, and any
    // negative result becomes 0.
    const auto percent = roundedDivide(centiPercent, 100);
    return static_cast<std::int32_t>(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

std::string utcText(std::int64_t utcSeconds) {
    // The year is written unpadded; every other field has two digits.
    const LocalTime t = utcCalendarAt(utcSeconds);
    return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + " " + twoDigits(t.hour) + ":" +
           twoDigits(t.minute) + ":" + twoDigits(t.second);
}

std::optional<std::int64_t> parseMillionths(std::string_view text) {
    bool negative = false;
    // Only one leading sign is taken. A sign anywhere else falls into the non-digit case and
    // rejects the text.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) negative = text[0] == '-', text.remove_prefix(1);
    std::int64_t whole = 0, fraction = 0;
    int fractionDigits = 0, wholeDigits = 0;
    bool point = false;
    for (char c : text) {
        // Only the first point is accepted; a second one counts as a non-digit and rejects the
        // text.
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (!point) {
                // More than six whole digits is refused, which also keeps whole * 1000000 well
                // inside int64.
                if (++wholeDigits > 6) return std::nullopt;
                whole = whole * 10 + (c - '0');
            } else if (fractionDigits < 6) {
                fraction = fraction * 10 + (c - '0'), ++fractionDigits;
            }
        } else {
            return std::nullopt;
        }
    }
    // An empty text, a bare sign or a bare point has no digits and gives nothing. "5." and ".5"
    // are accepted.
    if (wholeDigits == 0 && fractionDigits == 0) return std::nullopt;
    while (fractionDigits++ < 6) fraction *= 10;
    // The fraction has just been padded to six digits: "-0.5" has fraction 500000, so value is
    // 500000 and the result is -500000.
    const std::int64_t value = whole * 1000000 + fraction;
    return negative ? -value : value;
}

std::optional<StationLocation> stationLocation(const SettingsList& settings) {
    const std::string lat = settings.value(keys::stationLatitude.name);
    const std::string lon = settings.value(keys::stationLongitude.name);
    // An empty value counts as missing and gives nothing rather than an error.
    if (lat.empty() || lon.empty()) return std::nullopt;
    // Accepts values within +-limit degrees in millionths, bounds included: a limit of 90 allows
    // -90000000 to 90000000.
    auto degrees = [](const SettingKey& key, const std::string& text, std::int64_t limit) {
        const auto value = parseMillionths(text);
        if (!value || *value < -limit * 1000000 || *value > limit * 1000000)
            throw ConvertError(std::string(key.name) + ": \"" + text + "\" is no number of degrees within +-" +
                               std::to_string(limit));
        return *value;
    };
    // A braced initializer evaluates left to right, so when both texts are bad the error names the
    // latitude key.
    StationLocation location{degrees(keys::stationLatitude, lat, 90), degrees(keys::stationLongitude, lon, 180), {}};
    const std::string elevation = settings.value(keys::stationElevation.name);
    // An empty elevation stays unset. A non-empty text that does not parse throws.
    if (!elevation.empty()) {
        const auto metres = parseMillionths(elevation);
        if (!metres) throw ConvertError("Station_elevation: \"" + elevation + "\" is no number of metres");
        // Rounds millionths of a metre to whole metres: "12.5" gives 12500000, which rounds to 13.
        location.elevation = static_cast<std::int32_t>(roundedDivide(*metres, 1000000));
    }
    return location;
}

}  // namespace nembra
