/*
 * Builds the Weather Underground and PWSweather targets, which share one request format, from a
 * small record of their differences. makePwsTarget reads the named settings, sets either the base
 * or a refusal, and captures the request builder for the shared HTTP network target.
 */
#include "publish/targets/wunderground/wunderground_target.h"

#include "core/errors.h"
#include "publish/http_network_target.h"
#include "publish/targets/wunderground/pws_request.h"

namespace nembra {

namespace {

using Outcome = UploadOutcome (*)(long, const std::string&);

// The two networks differ only in their endpoint, keys and answers.
struct PwsNetwork {
    const char* title;
    const char* host;
    const char* path;
    const SettingKey &id, &secret, &interval, &hostKey, &ca;
    Outcome outcome;
};

std::unique_ptr<UploadTarget> makePwsTarget(const StationState& state, const PwsNetwork& n) {
    HttpNetwork network{n.title, {}, n.outcome, {}, caFileOf(state, n.ca), intervalOf(state, n.interval), {}};
    // This is set after construction so that the host error below can overwrite it; an account
    // refusal stands only when the host parses.
    network.refusal = missingAccount(state, n.id, n.secret);
    try {
        network.base = endpointBase("https", n.hostKey.name, settingOf(state, n.hostKey), n.host, 443);
    } catch (const ConvertError& e) {
        network.refusal = e.what();
    }
    // The endpoint, id and key are captured by value, so the builder keeps working after `n` and
    // `network` are gone.
    network.request = [endpoint = PwsEndpoint{network.base, n.path}, id = settingOf(state, n.id),
                       key = settingOf(state, n.secret)](const WeatherSample& sample) {
        return pwsRequest(endpoint, id, key, sample, "nembra " NEMBRA_VERSION);
    };
    return makeHttpNetworkTarget(state, std::move(network));
}

}  // namespace

std::unique_ptr<UploadTarget> makeWundergroundTarget(const StationState& state) {
    return makePwsTarget(state, {"Weather Underground", kWundergroundHost, kWundergroundPath, keys::wuId,
                                 keys::wuSecret, keys::wuInterval, keys::wuHost, keys::wuCa, wundergroundOutcome});
}

std::unique_ptr<UploadTarget> makePwsweatherTarget(const StationState& state) {
    // title is a const char*, so the switch key's name is passed through data(); that name must be
    // null-terminated.
    return makePwsTarget(state, {keys::pwsweather.name.data(), kPwsweatherHost, kPwsweatherPath, keys::pwsweatherId,
                                 keys::pwsweatherSecret, keys::pwsweatherInterval, keys::pwsweatherHost,
                                 keys::pwsweatherCa, pwsweatherOutcome});
}

}  // namespace nembra
