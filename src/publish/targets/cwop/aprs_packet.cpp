/*
 * Formats the bytes of a CWOP login and weather packet and reads the server's login answer.
 * Numbers are zero-padded by digits, positions go through degreesMinutes, and temperatures go
 * through aprsTemperature, clamped to three characters.
 */
#include "publish/targets/cwop/aprs_packet.h"

#include <cstdlib>

#include "core/clock.h"
#include "publish/network_request.h"

namespace nembra {

namespace {

std::string digits(std::int64_t value, int width) {
    std::string text = std::to_string(value);
    // Pads with leading zeros only; a value already wider is kept whole: digits(7, 2) is "07",
    // digits(123, 2) is "123".
    return std::string(text.size() < std::size_t(width) ? width - text.size() : 0, '0') + text;
}

// Millionths of a degree as degrees, minutes and hundredths of a minute,
// the degrees `width` digits wide: 51.4778 -> "5128.67".
std::string degreesMinutes(std::int64_t micro, int width) {
    const std::int64_t magnitude = std::llabs(micro);
    std::int64_t degrees = magnitude / 1000000;
    // hundredths of a minute, halves up: millionths * 6000 / 10^6
    std::int64_t centiMinutes = ((magnitude % 1000000) * 6 + 500) / 1000;
    // Rounding can reach a full 60 minutes: 0.999999° gives 6000, which is carried into the next
    // degree.
    if (centiMinutes == 6000) ++degrees, centiMinutes = 0;
    return digits(degrees, width) + digits(centiMinutes / 100, 2) + "." + digits(centiMinutes % 100, 2);
}

}  // namespace

std::string aprsLogin(const std::string& call, const std::string& passcode, const std::string& version) {
    return "user " + call + " pass " + passcode + " vers nembra " + version + "\r\n";
}

std::string aprsTemperature(std::int32_t centiCelsius) {
    std::int32_t f = wholeFahrenheit(centiCelsius);
    // Clamped so the field never needs a fourth character.
    if (f < -99) f = -99;
    if (f > 999) f = 999;
    // Negative values get a minus and two digits, the others three digits: -5 becomes "-05", 71
    // becomes "071".
    return f < 0 ? "-" + digits(-f, 2) : digits(f, 3);
}

std::string aprsWeatherPacket(const std::string& call, const StationLocation& location, const WeatherSample& sample) {
    const LocalTime t = utcCalendarAt(sample.utcSeconds);
    const std::string humidity =
        sample.centiPercent ? digits(wholePercent(*sample.centiPercent) % 100, 2) : std::string("..");
    return call + ">APRS,TCPIP*:@" + digits(t.day, 2) + digits(t.hour, 2) + digits(t.minute, 2) + "z" +
           degreesMinutes(location.microLatitude, 2) + (location.microLatitude < 0 ? "S" : "N") + "/" +
           degreesMinutes(location.microLongitude, 3) + (location.microLongitude < 0 ? "W" : "E") + "_.../...g...t" +
           aprsTemperature(sample.centiCelsius) + "r...p...P...h" + humidity + "b.....\r\n";
}

UploadOutcome aprsLoginOutcome(const std::string& line, const std::string& passcode) {
    const std::string said = answerLine(line);
    if (!said.starts_with("# logresp")) return {UploadResult::failed, "no login answer: " + said};
    // "unverified" counts as success only for the passcode -1; with any other passcode it means
    // the login was refused.
    if (said.find(" unverified") != std::string::npos) {
        if (passcode == "-1") return {UploadResult::sent, said};
        return {UploadResult::badLogin, said};
    }
    if (said.find(" verified") != std::string::npos) return {UploadResult::sent, said};
    // A logresp line that names neither state counts as a bad login.
    return {UploadResult::badLogin, said};
}

}  // namespace nembra
