/*
 * Hands each event to every registered observer under one mutex, and caches the latest device
 * status, sensor list, frost outlook and upload list so add can replay them to a newcomer.
 */
#include "core/station_observer.h"

namespace nembra {

void ObserverList::add(StationObserver* observer) {
    std::lock_guard guard(mutex_);
    observers_.push_back(observer);
    // Replayed under the same lock, so no event slips in between joining and catching up; observer
    // must not be null.
    observer->onDeviceStatus(latest_);
    observer->onSensors(sensors_);
    if (outlook_) observer->onFrostOutlook(*outlook_);
    if (uploads_) observer->onUploads(*uploads_);
}

void ObserverList::clear() {
    std::lock_guard guard(mutex_);
    observers_.clear();
}

void ObserverList::onReading(std::int32_t celsius) {
    std::lock_guard guard(mutex_);
    // Observers run with mutex_ held, so a callback that calls into this list deadlocks on the
    // non-recursive mutex.
    for (StationObserver* o : observers_) o->onReading(celsius);
}

void ObserverList::onDeviceStatus(const DeviceStatus& status) {
    std::lock_guard guard(mutex_);
    // A status equal to the default-constructed one reaches observers only through add.
    if (status == latest_) return;
    latest_ = status;
    for (StationObserver* o : observers_) o->onDeviceStatus(status);
}

void ObserverList::onRefresh(const Readings& readings, const ChannelState& channels) {
    std::lock_guard guard(mutex_);
    for (StationObserver* o : observers_) o->onRefresh(readings, channels);
}

void ObserverList::onSensors(const SensorList& sensors) {
    std::lock_guard guard(mutex_);
    sensors_ = sensors;
    for (StationObserver* o : observers_) o->onSensors(sensors);
}

void ObserverList::onAlert(const Alert& alert) {
    std::lock_guard guard(mutex_);
    for (StationObserver* o : observers_) o->onAlert(alert);
}

void ObserverList::onFrostOutlook(const FrostOutlook& outlook) {
    std::lock_guard guard(mutex_);
    outlook_ = outlook;
    for (StationObserver* o : observers_) o->onFrostOutlook(outlook);
}

void ObserverList::onUploads(const std::vector<UploadStatus>& uploads) {
    std::lock_guard guard(mutex_);
    uploads_ = uploads;
    for (StationObserver* o : observers_) o->onUploads(uploads);
}

}  // namespace nembra
