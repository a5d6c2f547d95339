// What the parts beside the station's own (home automation, history) hear of
// it: every reading, every change of the devices' status, and the tick's
// refresh. They get copies, never the station's locks.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/alert.h"
#include "core/channel_matrix.h"
#include "core/readings.h"
#include "core/sensor_list.h"
#include "core/upload_status.h"

namespace nembra {

struct DeviceStatus {
    std::string sensor;  // the thermometer's status text, Windows-1251
    std::string module;  // the output module's
    bool sensorPresent = false;
    bool modulePresent = false;

    bool operator==(const DeviceStatus&) const = default;
};

class StationObserver {
public:
    virtual ~StationObserver() = default;
    // Every report of the thermometer, in order. Main thread.
    virtual void onReading(std::int32_t /*celsius*/) {}
    // At registration and after every change. Main thread.
    virtual void onDeviceStatus(const DeviceStatus& /*status*/) {}
    // The tick's display refresh, every 1.1 s, on the tick's thread: return
    // quickly, the release pulse waits meanwhile.
    virtual void onRefresh(const Readings& /*readings*/, const ChannelState& /*channels*/) {}
    // Every sensor, at registration and after every change of one (a value,
    // found, lost). Main thread.
    virtual void onSensors(const SensorList& /*sensors*/) {}
    // Each alert as it is raised, and tonight's frost outlook after every
    // change. Main thread.
    virtual void onAlert(const Alert& /*alert*/) {}
    virtual void onFrostOutlook(const FrostOutlook& /*outlook*/) {}
    // Every upload target of the table in its order, off ones included,
    // after every change of one (a round that succeeded or failed). Main
    // thread.
    virtual void onUploads(const std::vector<UploadStatus>& /*uploads*/) {}
};

// Hands every event to each observer in turn; a late observer first gets the
// latest device status, sensor list, frost outlook and upload targets.
// Observers join while the tick already runs, so the list has a lock of its
// own.
class ObserverList final : public StationObserver {
public:
    void add(StationObserver* observer);
    void clear();

    void onReading(std::int32_t celsius) override;
    void onDeviceStatus(const DeviceStatus& status) override;
    void onRefresh(const Readings& readings, const ChannelState& channels) override;
    void onSensors(const SensorList& sensors) override;
    void onAlert(const Alert& alert) override;
    void onFrostOutlook(const FrostOutlook& outlook) override;
    void onUploads(const std::vector<UploadStatus>& uploads) override;

private:
    std::mutex mutex_;
    std::vector<StationObserver*> observers_;
    DeviceStatus latest_;
    SensorList sensors_;                   // the latest list
    std::optional<FrostOutlook> outlook_;  // the latest outlook
    // The latest upload list; none before publishing told one.
    std::optional<std::vector<UploadStatus>> uploads_;
};

}  // namespace nembra
