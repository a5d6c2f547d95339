#include "publish/publishing.h"

#include "app/clock.h"
#include "app/errors.h"
#include "app/station_state.h"
#include "publish/ftp_target.h"
#include "publish/ftp_upload.h"
#include "publish/microblog.h"

namespace nembra {

void uploadReport(const StationState& state, const std::string& readingText, const Readings& readings,
                  const std::atomic<bool>& cancelled) {
    try {
        writeReportFile(state.paths.reportPath, readingText, readings);
    } catch (const FileError&) {
        // The tick goes on, and so does this upload, with whatever file is there.
    }
    FtpTarget target;
    {
        std::lock_guard guard(state.lock);
        const SettingsList& s = state.settings;
        target = ftpTarget(s.value("FTP_host"), s.value("FTP_port"), s.value("FTP_login"), s.value("FTP_pass"));
    }
    ftpStore(target, state.paths.reportPath, kRemoteReportPath, &cancelled);
}

void publishRound(const StationState& state, Microblog* microblog, std::int32_t temp,
                  const std::atomic<bool>& cancelled) {
    if (state.microblogOn && microblog) {
        try {
            const LocalTime date = localNow();
            const LocalTime time = localNow();
            microblog->postStatus(statusText(temp, date, time), &cancelled);
        } catch (...) {
            // Dropped: the same token and cookies serve the next post.
        }
    }
    if (state.ftpOn && !cancelled) {
        try {
            Readings readings = state.readings();
            readings.curTemp = temp;
            uploadReport(state, degreesText(temp), readings, cancelled);
        } catch (...) {
            // Dropped: the next upload connects anew.
        }
    }
}

}  // namespace nembra
