#include "mqtt/mqtt_bridge.h"

#include <pthread.h>
#include <signal.h>

#include "core/journal.h"

namespace nembra {

namespace {

// The session says goodbye within 300 ms; past this the thread can only be
// stuck in the system's resolver and is left to finish on its own.
constexpr std::chrono::milliseconds kStopLimit{700};

// libmosquitto writes to its socket with write(): a broker gone meanwhile
// must give EPIPE on this thread, not SIGPIPE for the whole station.
void blockBrokenPipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void runSession(BridgeShared& shared, std::unique_ptr<BrokerSession> session) {
    blockBrokenPipe();
    try {
        session->run();
    } catch (const std::exception& e) {
        journalLine(std::string("MQTT: stopped: ") + e.what());
    }
    session.reset();
    shared.finished();
}

}  // namespace

MqttBridge::MqttBridge(const SessionSetup& setup, ChannelMatrix& channels, StationView initial)
    : clock_(setup.clock), shared_(std::make_shared<BridgeShared>(channels, std::move(initial))) {
    auto session = std::make_unique<BrokerSession>(setup, *shared_);
    // The thread owns a share of what it uses, so it may outlive the bridge.
    thread_ = std::thread(
        [shared = shared_, session = std::move(session)]() mutable { runSession(*shared, std::move(session)); });
}

MqttBridge::~MqttBridge() {
    shared_->stop();
    if (shared_->waitFinished(kStopLimit))
        thread_.join();
    else
        thread_.detach();
}

void MqttBridge::onReading(std::int32_t celsius) {
    shared_->updateView([celsius](StationView& v) {
        v.temperature = celsius;
        v.readingSeen = true;
    });
}

void MqttBridge::onDeviceStatus(const DeviceStatus& status) {
    // The list's status before the first device pass is empty: nothing to tell.
    if (status.sensor.empty() && status.module.empty()) return;
    shared_->updateView([&status](StationView& v) {
        v.sensorStatus = status.sensor;
        v.moduleStatus = status.module;
        v.sensorPresent = status.sensorPresent;
        // The last report of an unplugged thermometer is no reading.
        if (!status.sensorPresent) v.readingSeen = false;
    });
}

void MqttBridge::onRefresh(const Readings& readings, const ChannelState& channels) {
    const LocalTime now = clock_.now();
    // The temperature comes from the reports only: the station's curTemp is
    // also set to 0 when any device is removed.
    shared_->updateView([&](StationView& v) {
        v.forecastKnown = captures_.onRefresh(now, v.temperatureKnown());
        v.t13 = readings.t13;
        v.t21 = readings.t21;
        v.outputs = channels.chanS;
        v.holds = channels.chanU;
    });
}

void MqttBridge::onFrostOutlook(const FrostOutlook& outlook) {
    shared_->updateView([&outlook](StationView& v) { v.outlook = outlook; });
}

void MqttBridge::onAlert(const Alert& alert) { shared_->pushAlert(alert); }

void MqttBridge::onSensors(const SensorList& sensors) {
    shared_->updateView([&sensors](StationView& v) { v.sensors = sensors; });
}

}  // namespace nembra
