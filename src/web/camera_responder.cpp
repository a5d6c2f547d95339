#include "web/camera_responder.h"

#include "app/station.h"
#include "web/camera_page.h"

namespace nembra {

std::optional<std::string> CameraResponder::cameraPage(std::string_view request) {
    ChannelMatrix& channels = station_.channels();
    channels.update([request](ChannelState& c) { updateChannels(request, c.chanS, c.chanU); });
    channels.saveChannels();
    channels.applyChannels();
    try {
        const ChannelState now = channels.snapshot();
        const std::string imgUrl = station_.state().settingValue("img url");
        return cameraPageText({.moduleStatus = station_.state().moduleStatus,
                               .imgUrl = imgUrl,
                               .chanS = now.chanS,
                               .chanU = now.chanU});
    } catch (...) {
        return std::nullopt;  // the connection is left to the client and the time limit
    }
}

}  // namespace nembra
