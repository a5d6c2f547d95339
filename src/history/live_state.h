// What the station last told the history: shown on the page and in /metrics.
#pragma once

#include "core/channel_matrix.h"
#include "core/readings.h"
#include "core/station_observer.h"

namespace nembra {

struct LiveState {
    Readings readings;
    DeviceStatus status;  // texts in Windows-1251
    ChannelState channels;
};

}  // namespace nembra
