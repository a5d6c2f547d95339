// AWEKAS's upload: one GET whose `val` is 25 fields separated by ";": the
// user, the MD5 of the password, the UTC date and time, then the readings;
// every field the station does not measure stays empty. Plain.
#pragma once

#include <string>

#include "publish/network_request.h"
#include "publish/network_target.h"

namespace nembra {

inline constexpr const char* kAwekasHost = "data.awekas.at";
inline constexpr const char* kAwekasPath = "/eingabe_pruefung.php";
inline constexpr int kAwekasFields = 25;

// The fields, 1-based: 1 user, 2 md5(password), 3 dd.mm.yyyy, 4 hh:mm (UTC),
// 5 temperature °C, 6 humidity %, 7-22 not measured, 23 the software
// ("nembra_<version>"), 24 longitude, 25 latitude (decimal degrees, empty
// without a location).
NetworkRequest awekasRequest(const std::string& base, const std::string& user, const std::string& password,
                             const WeatherSample& sample, const std::string& version,
                             const std::optional<StationLocation>& location);

// "OK": stored; a text about the user or password: a bad login.
UploadOutcome awekasOutcome(long status, const std::string& body);

}  // namespace nembra
