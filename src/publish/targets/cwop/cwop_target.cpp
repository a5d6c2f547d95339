/*
 * Adapts the APRS-IS session to a NetworkTarget for CWOP. The constructor reads the call,
 * passcode, server and station location, and turns any missing or unreadable setting into a
 * refusal message instead of throwing. send opens a fresh connection for each sample, logs in, and
 * sends the packet only after the login answer is judged a success.
 */
#include "publish/targets/cwop/cwop_target.h"

#include "core/errors.h"
#include "core/station_state.h"
#include "publish/http_network_target.h"
#include "publish/network_target.h"
#include "publish/targets/cwop/aprs_connection.h"
#include "publish/targets/cwop/aprs_packet.h"

namespace nembra {

namespace {

// One short session per upload: the login, the server's answer, the packet.
class CwopTarget final : public NetworkTarget {
public:
    explicit CwopTarget(const StationState& state)
        : NetworkTarget("uploading to CWOP at " + serverText(state), std::string(keys::cwop.name), state.clock,
                        intervalOf(state, keys::cwopInterval)),
          call_(settingOf(state, keys::cwopId)),
          passcode_(settingOf(state, keys::cwopSecret)) {
        try {
            server_ = parseHostPort(keys::cwopHost.name, hostSetting(state), kCwopPort);
            location_ = stationLocation(state.settings());
            // The packet needs a position, so a missing station location is a refusal.
            if (!location_) refusal_ = "Station_latitude and Station_longitude must be set";
        } catch (const ConvertError& e) {
            refusal_ = e.what();
        }
        // Checked last, so an empty call replaces any earlier refusal message.
        if (call_.empty()) refusal_ = "CWOP_call must be set";
    }
    // Calls stop() while this class's members still exist; the base destructor runs only after
    // they are destroyed.
    ~CwopTarget() override { stop(); }

protected:
    UploadOutcome send(const WeatherSample& sample, const std::atomic<bool>& cancelled) override {
        try {
            AprsConnection connection(server_, cancelled);
            connection.send(aprsLogin(call_, passcode_, NEMBRA_VERSION));
            const UploadOutcome login = aprsLoginOutcome(connection.loginAnswer(), passcode_);
            if (login.result != UploadResult::sent) return login;
            connection.send(aprsWeatherPacket(call_, *location_, sample));
            // The login outcome is returned once the packet is sent, so the report carries the
            // server's logresp line.
            return login;
        } catch (const std::exception& e) {
            // Any exception from connecting, sending or reading becomes a failed round instead of
            // propagating.
            return {UploadResult::failed, e.what()};
        }
    }
    std::optional<std::string> refusal() const override { return refusal_; }

private:
    static std::string hostSetting(const StationState& state) {
        const std::string host = settingOf(state, keys::cwopHost);
        return host.empty() ? kCwopHost : host;
    }
    static std::string serverText(const StationState& state) {
        try {
            // Used only for the description: a host that does not parse is shown as written, and
            // the constructor records the error.
            return parseHostPort(keys::cwopHost.name, hostSetting(state), kCwopPort).text();
        } catch (const ConvertError&) {
            return hostSetting(state);
        }
    }

    const std::string call_;
    const std::string passcode_;
    HostPort server_;
    std::optional<StationLocation> location_;
    std::optional<std::string> refusal_;
};

}  // namespace

std::unique_ptr<UploadTarget> makeCwopTarget(const StationState& state) { return std::make_unique<CwopTarget>(state); }

}  // namespace nembra
