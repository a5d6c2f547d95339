// Met Office WOW as an upload target (see publish/network_target.h).
#pragma once

#include <memory>

#include "publish/upload_target.h"

namespace nembra {

std::unique_ptr<UploadTarget> makeWowTarget(const StationState& state);

}  // namespace nembra
