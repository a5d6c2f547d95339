/*
 * Builds the Met Office WOW GET with every value in the query, the key included, and maps the
 * status through the shared statusOutcome.
 */
#include "publish/targets/wow/wow_request.h"

namespace nembra {

NetworkRequest wowRequest(const std::string& base, const std::string& site, const std::string& key,
                          const WeatherSample& sample, const std::string& software) {
    // Temperatures go as °F, converted from hundredths of °C. The site id, key, time and software
    // name are query-escaped, and the numbers are not.
    std::string query = "siteid=" + queryEscape(site) + "&siteAuthenticationKey=" + queryEscape(key) +
                        "&dateutc=" + queryEscape(utcText(sample.utcSeconds)) +
                        "&softwaretype=" + queryEscape(software) + "&tempf=" + fahrenheitText(sample.centiCelsius);
    if (sample.centiPercent) query += "&humidity=" + std::to_string(wholePercent(*sample.centiPercent));
    if (sample.centiDewPoint) query += "&dewptf=" + fahrenheitText(*sample.centiDewPoint);
    return {base + kWowPath + "?" + query, {}, {}, {}};
}

UploadOutcome wowOutcome(long status, const std::string& body) {
    if (auto outcome = statusOutcome(status, body)) return *outcome;
    return {UploadResult::sent, "status " + std::to_string(status)};
}

}  // namespace nembra
