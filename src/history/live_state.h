// What the station last told the history: shown on the page and in /metrics.
#pragma once

#include "core/alert.h"
#include "core/channel_matrix.h"
#include "core/readings.h"
#include "core/sensor_list.h"
#include "core/station_observer.h"
#include "core/upload_status.h"
#include "history/days.h"

namespace nembra {

struct LiveState {
    Readings readings;
    DeviceStatus status;  // texts in Windows-1251
    ChannelState channels;
    // The station's curTemp is 0 until the thermometer's first report, and
    // again once it is unplugged.
    bool readingSeen = false;
    // The last 13:00 and 21:00 captures seen while running, before they are
    // stored; the station's t13 and t21 are 0 until it captures them.
    std::optional<Capture> capture13, capture21;
    SensorList sensors;                   // every sensor as last heard, in the order found
    std::optional<FrostOutlook> outlook;  // the frost outlook as last heard
    // Every upload target as last told; none without publishing.
    std::vector<UploadStatus> uploads;
};

}  // namespace nembra
