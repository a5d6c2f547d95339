// The station's sink for its sensors: the own thermometer's reports as
// samples, and the thermometers beside it (sysfs sensors, TEMPer sticks).
// It sits between the device handlers and the station's observers, who hear
// the list of every sensor (SensorBoard) after each change. While the
// station's own thermometer is present, its readings pass as before; while
// it is absent, the reading of the sensor SensorChoice picks is the
// station's reading (curTemp in whole degrees, observers hear onReading)
// and the status says a sensor is present, with the own thermometer's
// status texts unchanged. When the chosen sensor is lost, the reading is
// absent again as for an unplugged thermometer.
#pragma once

#include <QObject>

#include "core/sensor_sample.h"
#include "core/station_observer.h"
#include "core/station_state.h"
#include "sensors/sensor_board.h"

namespace nembra {

class SensorRouter final : public QObject, public SensorSink, public StationObserver {
public:
    // `next` (may be null) hears the device handlers' events, the sensors'
    // readings and the list of sensors. Built on the main thread; the
    // settings Sensor and Sensor_<name>_… are read from `state`.
    SensorRouter(StationState& state, StationObserver* next, SensorBoard::Warning warn = {});

    // Any thread: handed to the main thread, dropped once the router is gone.
    void onSample(const SensorSample& sample) override;
    void onSensorLost(const std::string& name) override;

    // The device handlers' events, main thread.
    void onReading(std::int32_t celsius) override;
    void onDeviceStatus(const DeviceStatus& status) override;

private:
    void apply(SensorBoard::Change change);
    void follow();
    void show(const SensorChoice::Shown& shown);
    DeviceStatus merged() const;
    void tell(const DeviceStatus& status);

    StationState& state_;
    StationObserver* next_;
    SensorBoard board_;
    DeviceStatus own_;   // the last status of the station's own devices
    DeviceStatus told_;  // the last status the observers heard
};

}  // namespace nembra
