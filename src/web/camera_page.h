// The camera control page: the channel update taken from a request and the
// page bytes, response head included. Plain logic; the answering lives in
// camera_responder.h.
#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"

namespace nembra {

// For channel 0 to 7 in turn, four case-sensitive tests over the whole request
// text: "ch<i>=1" and "ch<i>=0" set the state, then "sh<i>=1" and "sh<i>=0"
// the hold flag. When both values of one name occur, 0 wins.
void updateChannels(std::string_view request, ChannelArray& chanS, ChannelArray& chanU);

// " checked" when the entry of the channel equals the row value (1 for the
// upper row of a pair, 0 for the lower), else the empty text.
std::string_view checkedAttr(const ChannelArray& values, int channel, int rowValue);

struct CameraPageData {
    std::string_view moduleStatus;  // Windows-1251
    std::string_view imgUrl;        // put into the page as it is
    ChannelArray chanS{};
    ChannelArray chanU{};
};

// The whole answer: the response head and the page.
std::string cameraPageText(const CameraPageData& data);

}  // namespace nembra
