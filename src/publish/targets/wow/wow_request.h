// Met Office WOW's automatic reading: one GET with the site id and its
// 6-digit authentication key, the time in UTC and the readings in °F. Plain.
#pragma once

#include <string>

#include "publish/network_request.h"
#include "publish/network_target.h"

namespace nembra {

inline constexpr const char* kWowHost = "wow.metoffice.gov.uk";
inline constexpr const char* kWowPath = "/automaticreading";

NetworkRequest wowRequest(const std::string& base, const std::string& site, const std::string& key,
                          const WeatherSample& sample, const std::string& software);

// 200: logged; 403 a bad login; 429 too soon (its minimum is 5 minutes).
UploadOutcome wowOutcome(long status, const std::string& body);

}  // namespace nembra
