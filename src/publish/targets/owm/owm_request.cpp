/*
 * Builds the OpenWeatherMap measurement POST and reads its status. The body is a one-element JSON
 * array built by hand; jsonString escapes the station id and the key is escaped into the query.
 */
#include "publish/targets/owm/owm_request.h"

namespace nembra {

namespace {

// A JSON string: the station's id is the user's text.
std::string jsonString(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

NetworkRequest owmRequest(const std::string& base, const std::string& apiKey, const std::string& station,
                          const WeatherSample& sample) {
    std::string body = "[{\"station_id\":" + jsonString(station) + ",\"dt\":" + std::to_string(sample.utcSeconds) +
                       ",\"temperature\":" + celsiusTenthsText(sample.centiCelsius);
    // Optional fields are added only when the sample has them, so the object never holds a null.
    if (sample.centiPercent) body += ",\"humidity\":" + std::to_string(wholePercent(*sample.centiPercent));
    if (sample.centiDewPoint) body += ",\"dew_point\":" + celsiusTenthsText(*sample.centiDewPoint);
    body += "}]";
    return {base + kOwmPath + "?appid=" + queryEscape(apiKey), {}, body, "application/json"};
}

UploadOutcome owmOutcome(long status, const std::string& body) {
    if (auto outcome = statusOutcome(status, body)) return *outcome;
    return {UploadResult::sent, "status " + std::to_string(status)};
}

}  // namespace nembra
