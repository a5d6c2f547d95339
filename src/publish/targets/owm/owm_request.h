// OpenWeatherMap's stations API (3.0): the measurements of a registered
// station POSTed as JSON, the API key in the query. Plain.
#pragma once

#include <string>

#include "publish/network_request.h"
#include "publish/network_target.h"

namespace nembra {

inline constexpr const char* kOwmHost = "api.openweathermap.org";
inline constexpr const char* kOwmPath = "/data/3.0/measurements";

// [{"station_id":"...","dt":UTC seconds,"temperature":°C,"humidity":%,"dew_point":°C}],
// humidity and dew point only where there is humidity.
NetworkRequest owmRequest(const std::string& base, const std::string& apiKey, const std::string& station,
                          const WeatherSample& sample);

// 204: stored; 401 a bad key; 429 too many requests.
UploadOutcome owmOutcome(long status, const std::string& body);

}  // namespace nembra
