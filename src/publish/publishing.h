// The publishing round of the tick, run by the publishing worker: the status
// post when posting is on, then the report upload when uploading is on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "weather/report.h"

namespace nembra {

class Microblog;
class StationState;

inline constexpr const char* kRemoteReportPath = "cnt/zpt.txt";

// Rewrites the report file with `readingText` as its first line, then stores
// it on the FTP server of the settings as "cnt/zpt.txt". A report file that
// cannot be written does not stop the upload: the file left from before (if
// any) goes out. Throws NetworkError when the upload fails.
void uploadReport(const StationState& state, const std::string& readingText, const Readings& readings,
                  const std::atomic<bool>& cancelled);

// One round with the temperature the tick saw. Every error is dropped: the
// next round comes with the next publishing tick. `microblog` may be null
// while posting is off.
void publishRound(const StationState& state, Microblog* microblog, std::int32_t temp,
                  const std::atomic<bool>& cancelled);

}  // namespace nembra
