// The microblog as an upload target: the login at start-up (`Twitter_login`,
// `Twitter_pass`), then one status post per round through the station's own
// HTTPS client, with its cookie store and `Twitter_ca`.
#pragma once

#include <memory>

#include "publish/upload_target.h"

namespace nembra {

std::unique_ptr<UploadTarget> makeMicroblogTarget(const StationState& state);

}  // namespace nembra
