/*
 * Reads one sensor's settings by its stable name. The label is trimmed and converted from cp1251
 * to UTF-8, and the off flag counts only as exactly "1" after trimming. Both offsets go through
 * parseHundredths via offsetSetting, which reads a blank value as 0 and throws ConvertError naming
 * the key for anything else it cannot parse. settingsWithoutOffsets reads no offset, so the label
 * and the off flag can still be had when an offset is malformed.
 */
#include "core/sensor_settings.h"

#include "core/cp1251.h"
#include "core/errors.h"

namespace nembra {

namespace {

// 1000000 hundredths is 10000.00. The parser checks this bound after every digit, so a long run of
// digits stops early instead of overflowing the int64.
constexpr std::int64_t kLargestHundredths = 1000000;

// Only spaces and tabs are trimmed; a carriage return or another kind of whitespace stays and
// makes parseHundredths refuse the text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::int32_t offsetSetting(const SettingsList& settings, std::string_view name, std::string_view field) {
    const std::string key = sensorSettingKey(name, field);
    const std::string text = settings.value(key);
    // A missing or whitespace-only value means no offset. parseHundredths alone would reject it,
    // because it needs at least one digit.
    if (trimmed(text).empty()) return 0;
    const auto hundredths = parseHundredths(text);
    // The message quotes the text untrimmed, just as it stands in the file.
    if (!hundredths) throw ConvertError("'" + text + "' is not a number of degrees or percent", key);
    return *hundredths;
}

}  // namespace

std::string sensorSettingKey(std::string_view name, std::string_view field) {
    return "Sensor_" + std::string(name) + "_" + std::string(field);
}

std::optional<std::int32_t> parseHundredths(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    // A sign with nothing after it leaves digits false, so "-" alone gives none.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    int places = -1;  // digits after the point so far; -1 before it
    bool digits = false;
    for (const char c : text) {
        // Only the first point or comma is taken; a second one falls to the last branch, so
        // "1.2.3" gives none.
        if ((c == '.' || c == ',') && places < 0) {
            places = 0;
        } else if (c >= '0' && c <= '9' && places < 2) {
            value = value * 10 + (c - '0');
            digits = true;
            if (places >= 0) ++places;
            if (value > kLargestHundredths) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // "." and "+" alone are refused, but "5." is accepted and gives 500.
    if (!digits) return std::nullopt;
    // For "-1.5", value is 15 with places 1, one multiplication makes 150, and it is negated to
    // -150. For "2", places is -1, so two multiplications make 200.
    for (int p = places < 0 ? 0 : places; p < 2; ++p) value *= 10;
    // This catches what the loop cannot see yet: "10001" is 10001 inside the loop, but after
    // scaling it is 1000100, which is over the bound.
    if (value > kLargestHundredths) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -value : value);
}

SensorSettings settingsWithoutOffsets(const SettingsList& settings, std::string_view name) {
    SensorSettings result;
    result.label = cp1251ToUtf8(trimmed(settings.value(sensorSettingKey(name, "label"))));
    // Any other text, "yes" or "2" for instance, keeps the sensor in use.
    result.off = trimmed(settings.value(sensorSettingKey(name, "off"))) == "1";
    return result;
}

SensorSettings sensorSettings(const SettingsList& settings, std::string_view name) {
    SensorSettings result = settingsWithoutOffsets(settings, name);
    // The temperature offset is parsed first, so when both offsets are bad only its key is named
    // in the error.
    result.centiOffset = offsetSetting(settings, name, "offset");
    result.centiHumidityOffset = offsetSetting(settings, name, "humidity_offset");
    return result;
}

}  // namespace nembra
