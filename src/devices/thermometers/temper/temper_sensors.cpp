/*
 * Polls TEMPer sticks on a thread of its own: each round re-lists the HID devices, opens new
 * sensor interfaces, asks unidentified sticks for their firmware name, reads identified ones and
 * hands samples and losses to the sink. A Stick owns its link and the conversation over it, and
 * its two live flags record which of its sensors the sink holds; publish and loseSensors change
 * flag and sink together. sticks_ and refused_ belong to the polling thread; other threads see
 * only the status copy swapped in under statusLock_ at the end of each round.
 */
#include "devices/thermometers/temper/temper_sensors.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

#include "core/journal.h"
#include "devices/known_devices.h"

namespace nembra {

using State = TemperStickStatus::State;

struct TemperSensors::Stick {
    HidDeviceInfo info;
    std::string name;
    // Declared before conversation, which is built over *link, so the conversation is destroyed
    // first.
    std::unique_ptr<HidLink> link;
    std::unique_ptr<TemperStick> conversation;
    // Points into the static family table; null until identify finds a family.
    const TemperFamily* family = nullptr;
    std::string firmware;
    State state = State::identifying;
    int failures = 0;  // rounds in a row without a good answer
    // True while the sink holds the internal sensor as live.
    bool internalLive = false;
    bool probeLive = false;
};

namespace {

std::string usbId(const HidDeviceInfo& info) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", unsigned(info.vendorId), unsigned(info.productId));
    return text;
}

}  // namespace

TemperSensors::TemperSensors(HidBackend& backend, SensorSink& sink) : TemperSensors(backend, sink, Options{}) {}

TemperSensors::TemperSensors(HidBackend& backend, SensorSink& sink, Options options)
    : backend_(backend), sink_(sink), options_(std::move(options)) {}

// The thread uses the members, so it is joined before they go.
TemperSensors::~TemperSensors() { stop(); }

void TemperSensors::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void TemperSensors::stop() {
    {
        std::lock_guard guard(wakeLock_);
        // Set under wakeLock_ so the waiting thread either sees it in its predicate or is already
        // waiting when the notify comes.
        stopping_ = true;
    }
    wake_.notify_all();
    // Not joinable when never started or already stopped, so a second call just returns.
    if (thread_.joinable()) thread_.join();
}

std::vector<TemperStickStatus> TemperSensors::sticks() const {
    std::lock_guard guard(statusLock_);
    return status_;
}

std::string TemperSensors::stickName(const HidDeviceInfo& info) {
    std::string port = info.portPath.empty() ? info.path : info.portPath;
    std::replace_if(
        port.begin(), port.end(), [](char c) { return !isSensorNameChar(c); }, '-');
    const auto first = port.find_first_not_of('-');  // "/dev/hidraw3" -> "dev-hidraw3"
    // An empty path, or one of only replaced characters, gives "temper-unknown".
    return "temper-" + (first == std::string::npos ? std::string("unknown") : port.substr(first));
}

void TemperSensors::run() {
    auto next = std::chrono::steady_clock::now();
    while (!stopping_) {
        try {
            round();
        } catch (const std::exception& error) {
            // A fault that stays (the HID library failing) is told once, not every round.
            if (auto line = roundFaults_.pass(std::string("TEMPer polling: ") + error.what())) say(*line);
        }
        // Deadlines step from the last one, keeping a steady pace; after an overrun, max restarts
        // from now instead of running rounds back to back.
        next = std::max(next + options_.interval, std::chrono::steady_clock::now());
        std::unique_lock lock(wakeLock_);
        wake_.wait_until(lock, next, [this] { return stopping_.load(); });
    }
}

void TemperSensors::round() {
    refreshList();
    for (auto& stick : sticks_) {
        // stop is answered between sticks, not only between rounds.
        if (stopping_) return;
        poll(*stick);
    }
    // A stick that went during its conversation: its sensors are lost now.
    std::erase_if(sticks_, [this](const auto& stick) {
        if (!stick->conversation->gone()) return false;
        loseSensors(*stick);
        return true;
    });
    std::vector<TemperStickStatus> status;
    // Built without the lock and moved in under it, so sticks() waits only for the move.
    for (const auto& stick : sticks_) status.push_back({stick->name, stick->firmware, stick->state});
    std::lock_guard guard(statusLock_);
    status_ = std::move(status);
}

// Drops the sticks that left the list and opens the ones that joined it.
void TemperSensors::refreshList() {
    const auto list = backend_.enumerate();
    std::set<std::string> listed;
    for (const auto& info : list) listed.insert(info.identity());
    // A refused device that left the list is forgotten, so if it comes back and still fails it is
    // said again.
    std::erase_if(refused_, [&](const std::string& identity) { return !listed.count(identity); });
    std::erase_if(sticks_, [&](const auto& stick) {
        if (listed.count(stick->info.identity())) return false;
        loseSensors(*stick);
        return true;
    });
    for (const auto& info : list) {
        if (!isTemperSensorInterface(info) || findKind(info)) continue;  // the station's own kinds are not ours
        const bool known = std::any_of(sticks_.begin(), sticks_.end(),
                                       [&](const auto& stick) { return stick->info.identity() == info.identity(); });
        if (known) continue;
        auto stick = std::make_unique<Stick>();
        stick->info = info;
        stick->name = stickName(info);
        try {
            stick->link = backend_.open(info.path);
        } catch (const HidOpenError& error) {
            // insert gives true only the first time, so the line is said once while the device
            // stays listed.
            if (refused_.insert(info.identity()).second)
                say("TEMPer (" + usbId(info) + ") at " + info.path + " cannot be opened: " + error.what() +
                    " (see the udev rules in the README)");
            continue;  // tried again next round, said once
        }
        // A device that opens clears its refusal, so a later failure is said again.
        refused_.erase(info.identity());
        stick->conversation = std::make_unique<TemperStick>(*stick->link, options_.timings, &stopping_);
        sticks_.push_back(std::move(stick));
    }
}

void TemperSensors::poll(Stick& stick) {
    // Both checks run in the same round, so a stick identified now is read at once; an unknown
    // stick matches neither.
    if (stick.state == State::identifying) identify(stick);
    if (stick.state == State::reading || stick.state == State::lost) readValues(stick);
}

void TemperSensors::identify(Stick& stick) {
    const auto raw = stick.conversation->readFirmware();
    if (raw.empty()) {
        // Counts only while the stick is attached; the line comes when the count reaches the limit
        // exactly, so once, and the stick stays identifying to be asked next round.
        if (!stick.conversation->gone() && ++stick.failures == kTriesBeforeLost)
            say("TEMPer (" + usbId(stick.info) + ") at " + stick.info.path + " gives no firmware name; asked again");
        return;
    }
    stick.failures = 0;
    // Kept even for an unknown family, for the status list.
    stick.firmware = temperFirmwareName(raw);
    stick.family = findTemperFamily(raw);
    if (!stick.family) {
        const auto sample = stick.conversation->sampleAnswer();
        stick.state = State::unknown;
        say("TEMPer (" + usbId(stick.info) + ") at " + stick.info.path + " has an unknown firmware: name " +
            hexBytes(raw) + ", answer " + (sample.empty() ? std::string("none") : hexBytes(sample)) +
            "; no readings from it (please report this line)");
        return;
    }
    stick.state = State::reading;
    say("found a TEMPer (" + usbId(stick.info) + ", firmware " + stick.firmware + ") at " + stick.info.path +
        ", named " + stick.name);
}

void TemperSensors::readValues(Stick& stick) {
    const auto reading = stick.conversation->read(*stick.family);
    if (!reading) return failed(stick);
    stick.failures = 0;
    if (stick.state == State::lost) say("TEMPer " + stick.name + " answers again");
    stick.state = State::reading;
    publish(stick, "-internal", reading->internal, stick.internalLive);
    publish(stick, "-probe", reading->probe, stick.probeLive);
}

void TemperSensors::failed(Stick& stick) {
    // Only the round that reaches the limit exactly loses the sensors, so a silent stick is lost
    // once; a gone stick is left to round()'s sweep.
    if (stick.conversation->gone() || ++stick.failures != kTriesBeforeLost) return;
    say("TEMPer " + stick.name + " stopped answering; its sensors are lost until it answers again");
    stick.state = State::lost;
    loseSensors(stick);
}

void TemperSensors::loseSensors(Stick& stick) {
    // Only sensors the sink holds live are lost, so none is lost twice.
    if (stick.internalLive) sink_.onSensorLost(stick.name + "-internal");
    if (stick.probeLive) sink_.onSensorLost(stick.name + "-probe");
    stick.internalLive = stick.probeLive = false;
}

// A sensor that has no value now (no probe plugged into the stick) is lost
// once, if it had one before.
void TemperSensors::publish(Stick& stick, const char* tail, const std::optional<TemperValues>& values, bool& live) {
    if (values) {
        sink_.onSample({stick.name + tail, values->centiCelsius, values->centiPercent});
        live = true;
    } else if (live) {
        sink_.onSensorLost(stick.name + tail);
        live = false;
    }
}

void TemperSensors::say(const std::string& line) {
    // A set journal takes every line in place of the station's journal.
    if (options_.journal)
        options_.journal(line);
    else
        journalLine(line);
}

}  // namespace nembra
