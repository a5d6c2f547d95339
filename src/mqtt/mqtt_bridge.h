// The station's observer on the MQTT side: it records what it hears in the
// shared view (returning at once, whatever the broker does) and runs the
// broker session on a thread of its own until it is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "core/station_observer.h"
#include "mqtt/bridge_shared.h"
#include "mqtt/broker_session.h"
#include "mqtt/todays_captures.h"

namespace nembra {

class MqttBridge final : public StationObserver {
public:
    // Throws Error when the client cannot be set up.
    MqttBridge(const SessionSetup& setup, ChannelMatrix& channels, StationView initial);
    // Returns within a second, whatever the broker does.
    ~MqttBridge() override;

    void onReading(std::int32_t celsius) override;
    void onDeviceStatus(const DeviceStatus& status) override;
    void onRefresh(const Readings& readings, const ChannelState& channels) override;
    void onSensors(const SensorList& sensors) override;
    void onFrostOutlook(const FrostOutlook& outlook) override;
    void onAlert(const Alert& alert) override;

private:
    const Clock& clock_;
    TodaysCaptures captures_;  // the tick's thread only
    std::shared_ptr<BridgeShared> shared_;
    std::thread thread_;
};

}  // namespace nembra
