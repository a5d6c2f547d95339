// Windy's station API (version 2): one GET per observation, the station's id
// in the query and its password as a Bearer token, readings in °C. Plain.
#pragma once

#include <string>

#include "publish/network_request.h"
#include "publish/network_target.h"

namespace nembra {

inline constexpr const char* kWindyHost = "stations.windy.com";
inline constexpr const char* kWindyPath = "/api/v2/observation/update";

// id, time (ISO 8601 UTC), temp, then humidity and dewpoint where there is humidity.
NetworkRequest windyRequest(const std::string& base, const std::string& station, const std::string& password,
                            const WeatherSample& sample);

// 200: stored; 401/403 a bad login; 429 too soon; a 400 carries its errors.
UploadOutcome windyOutcome(long status, const std::string& body);

}  // namespace nembra
