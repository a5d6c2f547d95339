/*
 * Publishes the station through libcurl, with two targets: a microblog post and an FTP upload of
 * the report file. CurlPublisher owns the HttpClient and the Microblog client built on it, so the
 * login's cookies and token serve every later post. Each round posts first and then uploads,
 * according to the station's switches. Each target's failures are caught, counted and turned into
 * journal lines through its TargetHealth, which reports only changes. A failure that comes from
 * cancellation is neither counted nor told.
 */
#include "publish/publishing.h"

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/journal.h"
#include "core/setting_keys.h"
#include "core/settings_file.h"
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
        // Failing to write the file is not fatal; whatever file is already there goes out.
        writeReportFile(state.paths.reportPath, readingText, readings, state.clock);
    } catch (const FileError&) {
        // The tick goes on, and so does this upload, with whatever file is there.
    }
    const SettingsList s = state.settings();
    // ftpTarget may throw for a bad host or port, and that error reaches the round's catch like
    // any other.
    const FtpTarget target = ftpTarget(s.value(keys::ftpHost.name), s.value(keys::ftpPort.name),
                                       s.value(keys::ftpLogin.name), s.value(keys::ftpPass.name));
    ftpStore(target, state.paths.reportPath, kRemoteReportPath, &cancelled);
}

namespace {

void tell(const std::optional<std::string>& line) {
    if (line) journalLine(*line);
}

// Rethrows the stored exception to read its message. Messages are taken as Windows-1251 and
// converted for the UTF-8 journal.
std::string errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return cp1251ToUtf8(e.what());
    } catch (...) {
        return "unknown error";
    }
}

// Where the targets are, without account or password.
std::string microblogName(const StationState& state) {
    try {
        // Only the base URL goes into the name, never the login or the password.
        return "posting to " + microblogHost(state.settingValue(keys::twitterHost.name)).baseUrl();
    } catch (const ConvertError&) {  // told by the login
        return "posting";
    }
}

std::string uploadName(const StationState& state) {
    std::string url;
    try {
        // Empty login and password keep credentials out of the name.
        url = ftpUrl(ftpTarget(state.settingValue(keys::ftpHost.name), state.settingValue(keys::ftpPort.name), {}, {}),
                     kRemoteReportPath);
    } catch (const ConvertError&) {  // told by the first round
    }
    // A bad host leaves url empty, and the fallback wording takes its place.
    return "uploading the report to " + (url.empty() ? std::string("an FTP server without a valid host") : url);
}

}  // namespace

// The HTTPS client with its cookie store and TLS layer, and the microblog
// client on it.
CurlPublisher::CurlPublisher(const StationState& state)
    : state_(state),
      http_(std::make_unique<HttpClient>(caBundlePath(state.paths.folder, state.settingValue(keys::twitterCa.name)))),
      microblog_(std::make_unique<Microblog>(*http_, state.settingValue(keys::twitterHost.name))),
      postHealth_(microblogName(state)),
      uploadHealth_(uploadName(state)) {}

CurlPublisher::~CurlPublisher() = default;

bool CurlPublisher::microblogLogin(const std::atomic<bool>& cancelled) {
    return microblog_->microblogLogin(state_.settingValue(keys::twitterLogin.name),
                                      state_.settingValue(keys::twitterPass.name), &cancelled);
}

void CurlPublisher::publishRound(std::int32_t temp, const std::atomic<bool>& cancelled) {
    if (state_.microblogOn) post(temp, cancelled);
    // The upload is skipped if cancellation arrived during the post.
    if (state_.ftpOn && !cancelled) upload(temp, cancelled);
}

// A failed post is dropped: the same token and cookies serve the next one.
void CurlPublisher::post(std::int32_t temp, const std::atomic<bool>& cancelled) {
    try {
        const LocalTime date = state_.clock.now();
        const LocalTime time = state_.clock.now();
        microblog_->postStatus(statusText(temp, date, time), &cancelled);
        ++state_.publishCounters.microblogOk;
        tell(postHealth_.onRound(true));
    } catch (...) {
        // A cancelled post is neither counted nor told, so a shutdown does not show up as a
        // failure.
        if (cancelled) return;
        ++state_.publishCounters.microblogFailed;
        tell(postHealth_.onRound(false, errorText(std::current_exception())));
    }
}

// A failed upload is dropped: the next one connects anew.
void CurlPublisher::upload(std::int32_t temp, const std::atomic<bool>& cancelled) {
    try {
        Readings readings = state_.readings();
        // The FTP report carries the tick's temperature, not the stored one.
        readings.curTemp = temp;
        // degreesText(temp) becomes the first line of the report file.
        uploadReport(state_, degreesText(temp), readings, cancelled);
        ++state_.publishCounters.ftpOk;
        tell(uploadHealth_.onRound(true));
    } catch (...) {
        if (cancelled) return;
        ++state_.publishCounters.ftpFailed;
        tell(uploadHealth_.onRound(false, errorText(std::current_exception())));
    }
}

void CurlPublisher::tellTargets() const {
    // Both lines state a cadence of every 30.1 s.
    if (state_.microblogOn) tell(postHealth_.name() + " every 30.1 s");
    if (state_.ftpOn) tell(uploadHealth_.name() + " every 30.1 s");
}

}  // namespace nembra
