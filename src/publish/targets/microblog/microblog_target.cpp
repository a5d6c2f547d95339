#include "publish/targets/microblog/microblog_target.h"

#include "core/errors.h"
#include "core/setting_keys.h"
#include "core/settings_file.h"
#include "core/station_state.h"
#include "publish/http_client.h"
#include "publish/targets/microblog/microblog.h"
#include "weather/report.h"

namespace nembra {

namespace {

// Where the posts go, without account or password.
std::string postingDestination(const StationState& state) {
    try {
        return "posting to " + microblogHost(state.settingValue(keys::twitterHost.name)).baseUrl();
    } catch (const ConvertError&) {  // told by the login
        return "posting";
    }
}

class MicroblogTarget final : public UploadTarget {
public:
    explicit MicroblogTarget(const StationState& state)
        : UploadTarget(postingDestination(state), state.clock),
          state_(state),
          http_(caBundlePath(state.paths.folder, state.settingValue(keys::twitterCa.name))),
          microblog_(http_, state.settingValue(keys::twitterHost.name)) {}

    // True when the home page answers after the login.
    bool start(const std::atomic<bool>& cancelled) override {
        return microblog_.microblogLogin(state_.settingValue(keys::twitterLogin.name),
                                         state_.settingValue(keys::twitterPass.name), &cancelled);
    }

protected:
    // A failed post is dropped: the same token and cookies serve the next one.
    void upload(std::int32_t temp, const std::atomic<bool>& cancelled) override {
        const LocalTime date = state_.clock.now();
        const LocalTime time = state_.clock.now();
        microblog_.postStatus(statusText(temp, date, time), &cancelled);
    }

private:
    const StationState& state_;
    HttpClient http_;
    Microblog microblog_;
};

}  // namespace

std::unique_ptr<UploadTarget> makeMicroblogTarget(const StationState& state) {
    return std::make_unique<MicroblogTarget>(state);
}

}  // namespace nembra
