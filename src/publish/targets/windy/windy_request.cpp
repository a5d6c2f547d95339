/*
 * Builds Windy's GET, with the password sent in a Bearer header rather than in the query, and
 * reads the status through the shared statusOutcome.
 */
#include "publish/targets/windy/windy_request.h"

namespace nembra {

NetworkRequest windyRequest(const std::string& base, const std::string& station, const std::string& password,
                            const WeatherSample& sample) {
    std::string time = utcText(sample.utcSeconds);
    // Index 10 is the separator after the date. It becomes 'T', and 'Z' is added next, which gives
    // the ISO 8601 UTC form that the header names.
    time[10] = 'T';
    std::string query = "id=" + queryEscape(station) + "&time=" + queryEscape(time + "Z") +
                        "&temp=" + celsiusTenthsText(sample.centiCelsius);
    if (sample.centiPercent) query += "&humidity=" + std::to_string(wholePercent(*sample.centiPercent));
    if (sample.centiDewPoint) query += "&dewpoint=" + celsiusTenthsText(*sample.centiDewPoint);
    return {base + kWindyPath + "?" + query, {"Authorization: Bearer " + password}, {}, {}};
}

UploadOutcome windyOutcome(long status, const std::string& body) {
    if (auto outcome = statusOutcome(status, body)) return *outcome;
    return {UploadResult::sent, "status " + std::to_string(status)};
}

}  // namespace nembra
