/*
 * Builds the shared PWS upload GET and reads the answers of the two services, which report success
 * or a bad login in the body text as well as in the status. Each outcome function looks for its
 * markers with containsNoCase and uses the first answer line as its text.
 */
#include "publish/targets/wunderground/pws_request.h"

#include <algorithm>
#include <cctype>

namespace nembra {

namespace {

// This is a case-insensitive substring test. Casting to unsigned char keeps tolower defined for
// bytes above 127.
bool containsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

}  // namespace

NetworkRequest pwsRequest(const PwsEndpoint& endpoint, const std::string& id, const std::string& key,
                          const WeatherSample& sample, const std::string& software) {
    std::string query = "ID=" + queryEscape(id) + "&PASSWORD=" + queryEscape(key) +
                        "&action=updateraw&dateutc=" + queryEscape(utcText(sample.utcSeconds)) +
                        "&tempf=" + fahrenheitText(sample.centiCelsius);
    if (sample.centiPercent) query += "&humidity=" + std::to_string(wholePercent(*sample.centiPercent));
    if (sample.centiDewPoint) query += "&dewptf=" + fahrenheitText(*sample.centiDewPoint);
    query += "&softwaretype=" + queryEscape(software);
    return {endpoint.base + endpoint.path + "?" + query, {}, {}, {}};
}

UploadOutcome wundergroundOutcome(long status, const std::string& body) {
    // The body markers are checked before the status, so a login error counts as badLogin even
    // under status 200.
    if (containsNoCase(body, "INVALIDPASSWORDID") || containsNoCase(body, "unauthorized"))
        return {UploadResult::badLogin, answerLine(body)};
    if (auto outcome = statusOutcome(status, body)) return *outcome;
    // Only a first line of exactly "success" counts as sent. Anything else, such as "success!",
    // falls through to failed.
    if (answerLine(body) == "success") return {UploadResult::sent, "success"};
    return {UploadResult::failed, "unexpected answer: " + answerLine(body)};
}

UploadOutcome pwsweatherOutcome(long status, const std::string& body) {
    if (auto outcome = statusOutcome(status, body)) return *outcome;
    if (containsNoCase(body, "Data Logged")) return {UploadResult::sent, answerLine(body)};
    if (answerLine(body).starts_with("ERROR")) return {UploadResult::badLogin, answerLine(body)};
    return {UploadResult::failed, "unexpected answer: " + answerLine(body)};
}

}  // namespace nembra
