/*
 * Answers one camera page request. switchOutputs applies the request's channel choices with
 * WhenSaveFails::dontSwitch. A snapshot of the channels and the `img url` setting then feed
 * cameraPageText.
 */
#include "web/camera_responder.h"

#include "core/channel_matrix.h"
#include "core/outputs.h"
#include "core/setting_keys.h"
#include "core/station_state.h"
#include "web/camera_page.h"

namespace nembra {

std::optional<std::string> CameraResponder::cameraPage(std::string_view request) {
    // Because this call is outside the try, an exception from saving reaches the caller instead of
    // becoming nullopt.
    switchOutputs(
        channels_, [request](ChannelState& c) { updateChannels(request, c.chanS, c.chanU); },
        WhenSaveFails::dontSwitch);
    try {
        // The snapshot is taken after the update, so the page shows the states just applied.
        const ChannelState now = channels_.snapshot();
        const std::string imgUrl = state_.settingValue(keys::imgUrl.name);
        return cameraPageText(
            {.moduleStatus = state_.moduleStatus, .imgUrl = imgUrl, .chanS = now.chanS, .chanU = now.chanU});
    } catch (...) {
        return std::nullopt;  // the connection is left to the client and the time limit
    }
}

}  // namespace nembra
