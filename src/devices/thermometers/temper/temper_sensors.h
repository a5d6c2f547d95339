// The TEMPer sticks as sensor sources: a thread of their own that, every
// round (2 s), lists the HID devices, opens the sensor interface of each
// TEMPer it has not met (by USB id and the vendor usage page, never one of
// the station's own kinds), reads each stick and hands its samples to the
// sink: "temper-<port>-internal" and "temper-<port>-probe", where <port> is
// the USB port path (the sticks have no serial number), made safe for a
// name.
//
// Finding: the list is taken each round on the poller's thread rather than
// on the controller's change signal. It costs a walk of the hidraw nodes
// every 2 s, in the wake-up the polling needs anyway, and keeps the poller
// free of the main thread: it starts and stops on its own and a stick that
// turns up is read within one round.
//
// A stick that fails kTriesBeforeLost rounds in a row (no answer, short or
// malformed answers) has its sensors reported lost and is read on; its
// next good answer brings them back. A stick that leaves the list is
// lost at once and closed. A firmware name the station does not know gives
// one line with the raw name and a sample answer in hex, and the stick is
// listed as unknown and never read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/journal.h"
#include "core/sensor_sample.h"
#include "devices/hid_backend.h"
#include "devices/thermometers/temper/temper_stick.h"

namespace nembra {

// A stick as the poller sees it.
struct TemperStickStatus {
    enum class State { identifying, reading, lost, unknown };
    std::string name;      // "temper-<port>", the sensors' names without their tail
    std::string firmware;  // the firmware name as text; empty before it is known
    State state = State::identifying;

    bool operator==(const TemperStickStatus&) const = default;
};

class TemperSensors {
public:
    static constexpr int kTriesBeforeLost = 3;

    struct Options {
        std::chrono::milliseconds interval{2000};
        TemperTimings timings;
        std::function<void(const std::string&)> journal;  // empty: the station's journal
    };

    // `backend` and `sink` outlive the poller.
    TemperSensors(HidBackend& backend, SensorSink& sink);
    TemperSensors(HidBackend& backend, SensorSink& sink, Options options);
    ~TemperSensors();
    TemperSensors(const TemperSensors&) = delete;
    TemperSensors& operator=(const TemperSensors&) = delete;

    // Starts the polling thread; the first round runs at once. Once.
    void start();
    // Ends the thread and waits for it, within one report's wait. Safe to
    // call twice; the destructor calls it.
    void stop();

    // The sticks met and still attached, in the order they were found. Any thread.
    std::vector<TemperStickStatus> sticks() const;

    // "temper-" and the port path with every character outside letters,
    // digits, '-', '_' and '.' turned into '-'.
    static std::string stickName(const HidDeviceInfo& info);

private:
    struct Stick;

    void run();
    void round();
    void refreshList();
    void poll(Stick& stick);
    void identify(Stick& stick);
    void readValues(Stick& stick);
    void failed(Stick& stick);
    void loseSensors(Stick& stick);
    void publish(Stick& stick, const char* tail, const std::optional<TemperValues>& values, bool& live);
    void say(const std::string& line);

    HidBackend& backend_;
    SensorSink& sink_;
    Options options_;

    std::vector<std::unique_ptr<Stick>> sticks_;  // the poller's thread only
    std::set<std::string> refused_;               // identities that could not be opened, said once
    LineOnChange roundFaults_;
    mutable std::mutex statusLock_;
    std::vector<TemperStickStatus> status_;  // what sticks() gives

    std::atomic<bool> stopping_{false};
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace nembra
