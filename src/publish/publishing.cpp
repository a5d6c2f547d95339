#include "publish/publishing.h"

#include "core/errors.h"
#include "core/station_state.h"
#include "publish/ftp_target.h"
#include "publish/ftp_upload.h"
#include "publish/http_client.h"
#include "publish/microblog.h"
#include "publish/report_file.h"
#include "weather/report.h"

namespace nembra {

void uploadReport(const StationState& state, const std::string& readingText, const Readings& readings,
                  const std::atomic<bool>& cancelled) {
    try {
        writeReportFile(state.paths.reportPath, readingText, readings, state.clock);
    } catch (const FileError&) {
        // The tick goes on, and so does this upload, with whatever file is there.
    }
    const SettingsList s = state.settings();
    const FtpTarget target =
        ftpTarget(s.value("FTP_host"), s.value("FTP_port"), s.value("FTP_login"), s.value("FTP_pass"));
    ftpStore(target, state.paths.reportPath, kRemoteReportPath, &cancelled);
}

// The HTTPS client with its cookie store and TLS layer, and the microblog
// client on it.
CurlPublisher::CurlPublisher(const StationState& state)
    : state_(state),
      http_(std::make_unique<HttpClient>(caBundlePath(state.paths.folder, state.settingValue("Twitter_ca")))),
      microblog_(std::make_unique<Microblog>(*http_, state.settingValue("Twitter_host"))) {}

CurlPublisher::~CurlPublisher() = default;

bool CurlPublisher::microblogLogin(const std::atomic<bool>& cancelled) {
    return microblog_->microblogLogin(state_.settingValue("Twitter_login"), state_.settingValue("Twitter_pass"),
                                      &cancelled);
}

void CurlPublisher::publishRound(std::int32_t temp, const std::atomic<bool>& cancelled) {
    if (state_.microblogOn) {
        try {
            const LocalTime date = state_.clock.now();
            const LocalTime time = state_.clock.now();
            microblog_->postStatus(statusText(temp, date, time), &cancelled);
        } catch (...) {
            // Dropped: the same token and cookies serve the next post.
        }
    }
    if (state_.ftpOn && !cancelled) {
        try {
            Readings readings = state_.readings();
            readings.curTemp = temp;
            uploadReport(state_, degreesText(temp), readings, cancelled);
        } catch (...) {
            // Dropped: the next upload connects anew.
        }
    }
}

}  // namespace nembra
