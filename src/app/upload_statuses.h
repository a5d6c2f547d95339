// Publishing's reports as the station tells them to the parts beside it.
#pragma once

#include <vector>

#include "core/upload_status.h"
#include "publish/publisher.h"

namespace nembra {

// One status per report, in its order, titled as the targets table says
// (the name stands in for a target the table does not know).
std::vector<UploadStatus> uploadStatuses(const std::vector<TargetReport>& reports);

}  // namespace nembra
