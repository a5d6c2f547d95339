// The FTP server as an upload target: each round rewrites the report file
// zpt.txt with the reading and stores it as "cnt/zpt.txt" on the server of
// `FTP_host`, `FTP_port`, `FTP_login`, `FTP_pass`. Nothing to do at start.
#pragma once

#include <memory>

#include "publish/upload_target.h"

namespace nembra {

inline constexpr const char* kRemoteReportPath = "cnt/zpt.txt";

std::unique_ptr<UploadTarget> makeFtpReportTarget(const StationState& state);

}  // namespace nembra
