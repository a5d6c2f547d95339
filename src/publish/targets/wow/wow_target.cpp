/*
 * Builds the Met Office WOW target from its settings on the shared HTTP network target.
 */
#include "publish/targets/wow/wow_target.h"

#include "core/errors.h"
#include "publish/http_network_target.h"
#include "publish/targets/wow/wow_request.h"

namespace nembra {

std::unique_ptr<UploadTarget> makeWowTarget(const StationState& state) {
    HttpNetwork network{"Met Office WOW",
                        {},
                        wowOutcome,
                        {},
                        caFileOf(state, keys::wowCa),
                        intervalOf(state, keys::wowInterval),
                        missingAccount(state, keys::wowId, keys::wowSecret)};
    try {
        // A bad host setting leaves base empty and puts its ConvertError text in the refusal, in
        // place of any missing-account refusal.
        network.base = endpointBase("https", keys::wowHost.name, settingOf(state, keys::wowHost), kWowHost, 443);
    } catch (const ConvertError& e) {
        network.refusal = e.what();
    }
    network.request = [base = network.base, site = settingOf(state, keys::wowId),
                       key = settingOf(state, keys::wowSecret)](const WeatherSample& sample) {
        // The software name joins the two literals at compile time, so NEMBRA_VERSION has to
        // expand to a string literal.
        return wowRequest(base, site, key, sample, "nembra " NEMBRA_VERSION);
    };
    return makeHttpNetworkTarget(state, std::move(network));
}

}  // namespace nembra
