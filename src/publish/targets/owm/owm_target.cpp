/*
 * Builds the OpenWeatherMap target from its settings and hands the transport to the shared HTTP
 * network target.
 */
#include "publish/targets/owm/owm_target.h"

#include "core/errors.h"
#include "publish/http_network_target.h"
#include "publish/targets/owm/owm_request.h"

namespace nembra {

std::unique_ptr<UploadTarget> makeOwmTarget(const StationState& state) {
    HttpNetwork network{"OpenWeatherMap",
                        {},
                        owmOutcome,
                        {},
                        caFileOf(state, keys::owmCa),
                        intervalOf(state, keys::owmInterval),
                        missingAccount(state, keys::owmId, keys::owmSecret)};
    try {
        // A bad host setting does not throw out of the factory. Its message becomes the refusal
        // and replaces any missing-account refusal, and base stays empty.
        network.base = endpointBase("https", keys::owmHost.name, settingOf(state, keys::owmHost), kOwmHost, 443);
    } catch (const ConvertError& e) {
        network.refusal = e.what();
    }
    // The lambda captures copies of base, the key and the station, so it does not depend on
    // `network` or on the settings after this call.
    network.request = [base = network.base, key = settingOf(state, keys::owmSecret),
                       station = settingOf(state, keys::owmId)](const WeatherSample& sample) {
        return owmRequest(base, key, station, sample);
    };
    return makeHttpNetworkTarget(state, std::move(network));
}

}  // namespace nembra
