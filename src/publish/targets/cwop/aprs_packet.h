// CWOP's upload over APRS-IS: the login line and one position-weather packet
// of the APRS protocol, byte for byte. Plain.
#pragma once

#include <cstdint>
#include <string>

#include "publish/network_target.h"
#include "publish/weather_sample.h"

namespace nembra {

inline constexpr const char* kCwopHost = "cwop.aprs.net";
inline constexpr std::uint16_t kCwopPort = 14580;

// "user CALL pass PASSCODE vers nembra VERSION\r\n".
std::string aprsLogin(const std::string& call, const std::string& passcode, const std::string& version);

// "CALL>APRS,TCPIP*:@DDHHMMzDDMM.hhN/DDDMM.hhW_.../...g...tTTTr...p...P...hHHb.....\r\n":
// the UTC day and time, the position in degrees and minutes with hundredths,
// the temperature as three characters in whole °F ("-05", "071"), humidity
// in two digits ("00" for 100 %) or dots, every other field dots.
std::string aprsWeatherPacket(const std::string& call, const StationLocation& location, const WeatherSample& sample);

// The three characters of the temperature: "071", "-05", "-40".
std::string aprsTemperature(std::int32_t centiCelsius);

// The server's "# logresp CALL verified|unverified, ..." line: a citizen
// station (passcode -1) is content with "unverified"; an amateur callsign
// with its passcode must be verified, else its login was refused.
UploadOutcome aprsLoginOutcome(const std::string& line, const std::string& passcode);

}  // namespace nembra
