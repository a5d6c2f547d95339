// OpenWeatherMap as an upload target (see publish/network_target.h).
#pragma once

#include <memory>

#include "publish/upload_target.h"

namespace nembra {

std::unique_ptr<UploadTarget> makeOwmTarget(const StationState& state);

}  // namespace nembra
