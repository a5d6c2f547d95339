// Weather Underground and PWSweather as upload targets (see
// publish/network_target.h): the same upload, two endpoints.
#pragma once

#include <memory>

#include "publish/upload_target.h"

namespace nembra {

std::unique_ptr<UploadTarget> makeWundergroundTarget(const StationState& state);
std::unique_ptr<UploadTarget> makePwsweatherTarget(const StationState& state);

}  // namespace nembra
