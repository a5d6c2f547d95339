/*
 * Builds the Windy target from its settings on the shared HTTP network target; the title is the
 * switch key's own name.
 */
#include "publish/targets/windy/windy_target.h"

#include "core/errors.h"
#include "publish/http_network_target.h"
#include "publish/targets/windy/windy_request.h"

namespace nembra {

std::unique_ptr<UploadTarget> makeWindyTarget(const StationState& state) {
    HttpNetwork network{std::string(keys::windy.name),
                        {},
                        windyOutcome,
                        {},
                        caFileOf(state, keys::windyCa),
                        intervalOf(state, keys::windyInterval),
                        missingAccount(state, keys::windyId, keys::windySecret)};
    try {
        // A ConvertError from the host setting becomes the refusal text and overrides a
        // missing-account refusal, so the factory itself never throws for it.
        network.base = endpointBase("https", keys::windyHost.name, settingOf(state, keys::windyHost), kWindyHost, 443);
    } catch (const ConvertError& e) {
        network.refusal = e.what();
    }
    // Base, station and password are captured as copies made now, so later requests use the values
    // read at build time.
    network.request = [base = network.base, station = settingOf(state, keys::windyId),
                       password = settingOf(state, keys::windySecret)](const WeatherSample& sample) {
        return windyRequest(base, station, password, sample);
    };
    return makeHttpNetworkTarget(state, std::move(network));
}

}  // namespace nembra
