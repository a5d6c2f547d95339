/*
 * Sits between the device handlers and the next observer. Samples and losses from other threads
 * are queued onto the router's own thread and fed to the board, and each resulting change updates
 * curTemp or passes the sensor list on. The own thermometer's status is merged with the board, so
 * a sensor counts as present when either is; told_ keeps the last status sent, so follow reports
 * only changes in presence.
 */
#include "app/sensor_router.h"

#include "core/journal.h"
#include "core/setting_keys.h"

namespace nembra {

SensorRouter::SensorRouter(StationState& state, StationObserver* next, SensorBoard::Warning warn)
    : state_(state),
      next_(next),
      board_(state.settings(), state.settingValue(keys::sensor.name),
             warn ? std::move(warn) : SensorBoard::Warning(journalLine)),
      own_{state.sensorStatus, state.moduleStatus, false, false},
      told_(own_) {}

void SensorRouter::onSample(const SensorSample& sample) {
    // Queued so that board_ and state_ are touched only on the router's own thread; the sample is
    // captured by value.
    QMetaObject::invokeMethod(
        this, [this, sample] { apply(board_.sample(sample)); }, Qt::QueuedConnection);
}

void SensorRouter::onSensorLost(const std::string& name) {
    QMetaObject::invokeMethod(
        this, [this, name] { apply(board_.lost(name)); }, Qt::QueuedConnection);
}

void SensorRouter::apply(SensorBoard::Change change) {
    if (change.shown) follow();
    if (change.list && next_) next_->onSensors(board_.list());
}

void SensorRouter::onReading(std::int32_t celsius) {
    if (next_) next_->onReading(celsius);
}

// The own thermometer's status always passes; while it is absent a shown
// sensor keeps the reading (a removal of any device zeroes curTemp), and
// takes over with a reading of its own the moment the thermometer goes.
void SensorRouter::onDeviceStatus(const DeviceStatus& status) {
    // Taken before own_ is overwritten: true only on the present-to-absent edge.
    const bool ownWent = own_.sensorPresent && !status.sensorPresent;
    own_ = status;
    tell(merged());
    const SensorBoard::Change change = board_.setOwnPresent(status.sensorPresent);
    if (change.list && next_) next_->onSensors(board_.list());
    const auto& shown = board_.besideShown();
    if (status.sensorPresent || !shown) return;
    // On that edge the shown sensor also sends a reading onward; otherwise curTemp is set without
    // one.
    if (ownWent)
        show(*shown);
    else
        state_.curTemp = wholeDegrees(shown->centiCelsius);
}

// The shown sensor or its value changed.
void SensorRouter::follow() {
    if (own_.sensorPresent) return;
    const auto& shown = board_.besideShown();
    // With neither the own thermometer nor a shown sensor, the reading falls to 0.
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
    status.sensorPresent = own_.sensorPresent || board_.besideShown().has_value();
    return status;
}

void SensorRouter::tell(const DeviceStatus& status) {
    told_ = status;
    if (next_) next_->onDeviceStatus(status);
}

}  // namespace nembra
