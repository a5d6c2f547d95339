#include "app/sensor_router.h"

namespace nembra {

SensorRouter::SensorRouter(StationState& state, StationObserver* next, std::string wanted)
    : state_(state),
      next_(next),
      choice_(std::move(wanted)),
      own_{state.sensorStatus, state.moduleStatus, false, false},
      told_(own_) {}

void SensorRouter::onSample(const SensorSample& sample) {
    QMetaObject::invokeMethod(
        this,
        [this, sample] {
            if (choice_.sample(sample)) follow();
        },
        Qt::QueuedConnection);
}

void SensorRouter::onSensorLost(const std::string& name) {
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            if (choice_.lost(name)) follow();
        },
        Qt::QueuedConnection);
}

void SensorRouter::onReading(std::int32_t celsius) {
    if (next_) next_->onReading(celsius);
}

// The own thermometer's status always passes; while it is absent a shown
// sensor keeps the reading (a removal of any device zeroes curTemp), and
// takes over with a reading of its own the moment the thermometer goes.
void SensorRouter::onDeviceStatus(const DeviceStatus& status) {
    const bool ownWent = own_.sensorPresent && !status.sensorPresent;
    own_ = status;
    tell(merged());
    const auto& shown = choice_.shown();
    if (status.sensorPresent || !shown) return;
    if (ownWent)
        show(*shown);
    else
        state_.curTemp = wholeDegrees(shown->centiCelsius);
}

// The shown sensor or its value changed.
void SensorRouter::follow() {
    if (own_.sensorPresent) return;
    const auto& shown = choice_.shown();
    if (!shown) state_.curTemp = 0;
    if (merged().sensorPresent != told_.sensorPresent) tell(merged());
    if (shown) show(*shown);
}

void SensorRouter::show(const SensorChoice::Shown& shown) {
    const std::int32_t celsius = wholeDegrees(shown.centiCelsius);
    state_.curTemp = celsius;
    if (next_) next_->onReading(celsius);
}

DeviceStatus SensorRouter::merged() const {
    DeviceStatus status = own_;
    status.sensorPresent = own_.sensorPresent || choice_.shown().has_value();
    return status;
}

void SensorRouter::tell(const DeviceStatus& status) {
    told_ = status;
    if (next_) next_->onDeviceStatus(status);
}

}  // namespace nembra
