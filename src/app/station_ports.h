// The station's ports, in the order they open.
#pragma once

#include <string_view>
#include <vector>

#include "http/page_host.h"

namespace nembra {

class ThermoResponder;
class CameraResponder;
class StationSite;

inline constexpr std::string_view kThermometerPage = "thermometer page";
inline constexpr std::string_view kCameraPage = "camera page";
inline constexpr std::string_view kHistoryPage = "history page";

// `pageErrors` hears of errors that escape the two pages' operations (a
// failed save); the history port's own errors go to standard error.
std::vector<PortRow> stationPorts(ThermoResponder& thermo, CameraResponder& camera, StationSite& site,
                                  const ErrorReport& pageErrors);

}  // namespace nembra
