/*
 * Assembles the AWEKAS target from the station settings. It fills an HttpNetwork with
 * awekasOutcome as the judge of answers, the interval and any missing-account refusal, then adds a
 * request function that captures the endpoint, the account and the location.
 */
#include "publish/targets/awekas/awekas_target.h"

#include "core/errors.h"
#include "core/station_state.h"
#include "publish/http_network_target.h"
#include "publish/targets/awekas/awekas_request.h"

namespace nembra {

std::unique_ptr<UploadTarget> makeAwekasTarget(const StationState& state) {
    HttpNetwork network{std::string(keys::awekas.name),
                        {},
                        awekasOutcome,
                        {},
                        {},
                        intervalOf(state, keys::awekasInterval),
                        missingAccount(state, keys::awekasId, keys::awekasSecret)};
    std::optional<StationLocation> location;
    try {
        network.base = endpointBase("http", keys::awekasHost.name, settingOf(state, keys::awekasHost), kAwekasHost, 80);
        location = stationLocation(state.settings());
    } catch (const ConvertError& e) {
        network.refusal = e.what();
    }
    // The capture is taken after the try block, so it holds the endpoint that endpointBase
    // returned, or the earlier value of base when that call threw.
    network.request = [base = network.base, user = settingOf(state, keys::awekasId),
                       password = settingOf(state, keys::awekasSecret), location](const WeatherSample& sample) {
        return awekasRequest(base, user, password, sample, NEMBRA_VERSION, location);
    };
    return makeHttpNetworkTarget(state, std::move(network));
}

}  // namespace nembra
