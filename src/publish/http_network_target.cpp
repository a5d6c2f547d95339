/*
 * Builds weather-network upload targets from an HttpNetwork description and offers small helpers
 * that network factories use to read their settings. HttpNetworkTarget turns each sample into one
 * request with the network's builder and sends it through networkExchange. The network's own
 * outcome function then judges the answer. The scheduling, the worker thread and the journal lines
 * come from NetworkTarget.
 */
#include "publish/http_network_target.h"

#include "core/errors.h"
#include "core/settings_file.h"
#include "core/station_state.h"
#include "publish/network_http.h"

namespace nembra {

namespace {

class HttpNetworkTarget final : public NetworkTarget {
public:
    HttpNetworkTarget(const StationState& state, HttpNetwork network)
        : NetworkTarget("uploading to " + network.title + " at " + network.base, network.title, state.clock,
                        network.interval),
          network_(std::move(network)) {}
    // Joins the worker here, before network_ is destroyed, because the worker's send() reads
    // network_; the base destructor's later stop() finds nothing left to join.
    ~HttpNetworkTarget() override { stop(); }

protected:
    // Any exception from the builder, the exchange or the outcome becomes a failed outcome
    // carrying its message, so send() keeps its promise to throw nothing.
    UploadOutcome send(const WeatherSample& sample, const std::atomic<bool>& cancelled) override {
        try {
            const HttpAnswer answer = networkExchange(network_.request(sample), network_.caFile, cancelled);
            return network_.outcome(answer.status, answer.body);
        } catch (const std::exception& e) {
            return {UploadResult::failed, e.what()};
        }
    }
    std::optional<std::string> refusal() const override { return network_.refusal; }

private:
    const HttpNetwork network_;
};

}  // namespace

std::unique_ptr<UploadTarget> makeHttpNetworkTarget(const StationState& state, HttpNetwork network) {
    return std::make_unique<HttpNetworkTarget>(state, std::move(network));
}

std::string settingOf(const StationState& state, const SettingKey& key) {
    return valueOrDefault(state.settings(), key);
}

// With a minimum of 60, a setting of "30" gives 60 and "120" gives 120.
std::int64_t intervalOf(const StationState& state, const SettingKey& key) {
    return intervalSeconds(settingOf(state, key), defaultInteger(key));
}

std::string caFileOf(const StationState& state, const SettingKey& key) {
    return caBundlePath(state.paths.folder, settingOf(state, key));
}

// Gives nothing only when both settings are non-empty; the message names both keys whichever one
// is missing.
std::optional<std::string> missingAccount(const StationState& state, const SettingKey& id, const SettingKey& secret) {
    if (!settingOf(state, id).empty() && !settingOf(state, secret).empty()) return std::nullopt;
    return std::string(id.name) + " and " + std::string(secret.name) + " must both be set";
}

}  // namespace nembra
