// The personal-weather-station upload that Weather Underground defined and
// PWSweather took over: one GET with the station's id and key, the time in
// UTC and the readings in °F. Plain.
#pragma once

#include <string>

#include "publish/network_request.h"
#include "publish/network_target.h"

namespace nembra {

struct PwsEndpoint {
    std::string base;  // "https://host:port"
    std::string path;  // "/weatherstation/updateweatherstation.php"
};

inline constexpr const char* kWundergroundHost = "weatherstation.wunderground.com";
inline constexpr const char* kWundergroundPath = "/weatherstation/updateweatherstation.php";
inline constexpr const char* kPwsweatherHost = "pwsupdate.pwsweather.com";
inline constexpr const char* kPwsweatherPath = "/api/v1/submitwx";

// ID, PASSWORD, action=updateraw, dateutc, tempf, then humidity and dewptf
// where the sensor has humidity, and softwaretype.
NetworkRequest pwsRequest(const PwsEndpoint& endpoint, const std::string& id, const std::string& key,
                          const WeatherSample& sample, const std::string& software);

// Weather Underground answers "success"; a wrong id or key gives
// "INVALIDPASSWORDID" or "unauthorized" (or status 401).
UploadOutcome wundergroundOutcome(long status, const std::string& body);
// PWSweather answers with its "Data Logged" text; "ERROR..." or 401/403 is
// a bad login.
UploadOutcome pwsweatherOutcome(long status, const std::string& body);

}  // namespace nembra
