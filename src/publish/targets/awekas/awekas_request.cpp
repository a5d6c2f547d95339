/*
 * Builds the AWEKAS upload URL from a sample and judges the server's answer. awekasRequest fills a
 * fixed vector of fields, escapes each one and joins them with semicolons into the val query.
 * awekasOutcome lets statusOutcome decide on the HTTP status first and reads the answer line only
 * when it does not.
 */
#include "publish/targets/awekas/awekas_request.h"

#include <vector>

#include "core/clock.h"
#include "publish/targets/awekas/md5.h"

namespace nembra {

namespace {

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Millionths of a degree as decimal degrees: -1500 -> "-0.0015".
std::string degreesText(std::int64_t micro) {
    // Works on the magnitude so the sign is written once: for -1500 the whole part is 0 and the
    // fraction "1500" is padded to "001500", then stripped of trailing zeros to "0015".
    const std::int64_t magnitude = micro < 0 ? -micro : micro;
    std::string fraction = std::to_string(magnitude % 1000000);
    fraction = std::string(6 - fraction.size(), '0') + fraction;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return (micro < 0 ? "-" : "") + std::to_string(magnitude / 1000000) + (fraction.empty() ? "" : "." + fraction);
}

}  // namespace

NetworkRequest awekasRequest(const std::string& base, const std::string& user, const std::string& password,
                             const WeatherSample& sample, const std::string& version,
                             const std::optional<StationLocation>& location) {
    const LocalTime t = utcCalendarAt(sample.utcSeconds);
    // Every field starts empty, so the readings that are not measured stay empty between their
    // semicolons.
    std::vector<std::string> fields(kAwekasFields);
    fields[0] = user;
    fields[1] = md5Hex(password);
    fields[2] = twoDigits(t.day) + "." + twoDigits(t.month) + "." + std::to_string(t.year);
    fields[3] = twoDigits(t.hour) + ":" + twoDigits(t.minute);
    fields[4] = celsiusTenthsText(sample.centiCelsius);
    if (sample.centiPercent) fields[5] = std::to_string(wholePercent(*sample.centiPercent));
    fields[22] = "nembra_" + version;
    // Both coordinates or neither, longitude before latitude.
    if (location) fields[23] = degreesText(location->microLongitude), fields[24] = degreesText(location->microLatitude);
    std::string val;
    for (std::size_t i = 0; i < fields.size(); ++i) val += (i ? ";" : "") + queryEscape(fields[i]);
    return {base + kAwekasPath + "?val=" + val, {}, {}, {}};
}

UploadOutcome awekasOutcome(long status, const std::string& body) {
    // When statusOutcome decides on the status, its outcome wins and the body is not read.
    if (auto outcome = statusOutcome(status, body)) return *outcome;
    const std::string said = answerLine(body);
    if (said == "OK") return {UploadResult::sent, said};
    // Any mention of the user or the password is taken as a refused login, not as a passing
    // failure.
    if (said.find("Benutzer") != std::string::npos || said.find("Passwort") != std::string::npos ||
        said.find("password") != std::string::npos)
        return {UploadResult::badLogin, said};
    return {UploadResult::failed, "unexpected answer: " + said};
}

}  // namespace nembra
