#include "publish/targets/ftp/ftp_report_target.h"

#include "core/errors.h"
#include "core/setting_keys.h"
#include "core/station_state.h"
#include "publish/targets/ftp/ftp_target.h"
#include "publish/targets/ftp/ftp_upload.h"
#include "publish/targets/ftp/report_file.h"
#include "weather/report.h"

namespace nembra {

namespace {

// Rewrites the report file with `readingText` as its first line, then stores
// it on the FTP server of the settings as "cnt/zpt.txt". A report file that
// cannot be written does not stop the upload: the file left from before (if
// any) goes out. Throws NetworkError when the upload fails.
void uploadReport(const StationState& state, const std::string& readingText, const Readings& readings,
                  const std::atomic<bool>& cancelled) {
    try {
        writeReportFile(state.paths.reportPath, readingText, readings, state.clock);
    } catch (const FileError&) {
        // The tick goes on, and so does this upload, with whatever file is there.
    }
    const SettingsList s = state.settings();
    const FtpTarget target = ftpTarget(s.value(keys::ftpHost.name), s.value(keys::ftpPort.name),
                                       s.value(keys::ftpLogin.name), s.value(keys::ftpPass.name));
    ftpStore(target, state.paths.reportPath, kRemoteReportPath, &cancelled);
}

// Where the report goes, without account or password.
std::string reportDestination(const StationState& state) {
    std::string url;
    try {
        url = ftpUrl(ftpTarget(state.settingValue(keys::ftpHost.name), state.settingValue(keys::ftpPort.name), {}, {}),
                     kRemoteReportPath);
    } catch (const ConvertError&) {  // told by the first round
    }
    return "uploading the report to " + (url.empty() ? std::string("an FTP server without a valid host") : url);
}

class FtpReportTarget final : public UploadTarget {
public:
    explicit FtpReportTarget(const StationState& state)
        : UploadTarget(reportDestination(state), state.clock), state_(state) {}

protected:
    // A failed upload is dropped: the next one connects anew.
    void upload(std::int32_t temp, const std::atomic<bool>& cancelled) override {
        Readings readings = state_.readings();
        readings.curTemp = temp;
        uploadReport(state_, degreesText(temp), readings, cancelled);
    }

private:
    const StationState& state_;
};

}  // namespace

std::unique_ptr<UploadTarget> makeFtpReportTarget(const StationState& state) {
    return std::make_unique<FtpReportTarget>(state);
}

}  // namespace nembra
