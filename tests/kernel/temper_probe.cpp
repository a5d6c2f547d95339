// The TEMPer poller on the machine's own hidraw nodes, for the real-kernel
// tests: the station's hidapi backend and TemperSensors, with what they hand
// over printed on standard output, one flushed line each:
//   sample NAME CENTI_CELSIUS CENTI_PERCENT   ("-" for none)
//   lost NAME
//   journal TEXT
//   stick NAME STATE FIRMWARE                 (for each "sticks" line read)
// Runs until standard input ends.
//
//   temper_probe [INTERVAL_MS]
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "devices/hidapi_backend.h"
#include "devices/thermometers/temper/temper_sensors.h"

using namespace nembra;

namespace {

std::mutex printing;

void print(const std::string& line) {
    std::lock_guard guard(printing);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string text(const std::optional<std::int32_t>& value) { return value ? std::to_string(*value) : "-"; }

class PrintingSink final : public SensorSink {
public:
    void onSample(const SensorSample& s) override {
        print("sample " + s.name + " " + text(s.centiCelsius) + " " + text(s.centiPercent));
    }
    void onSensorLost(const std::string& name) override { print("lost " + name); }
};

const char* stateName(TemperStickStatus::State state) {
    switch (state) {
        case TemperStickStatus::State::identifying: return "identifying";
        case TemperStickStatus::State::reading: return "reading";
        case TemperStickStatus::State::lost: return "lost";
        case TemperStickStatus::State::unknown: return "unknown";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    const int intervalMs = argc > 1 ? std::stoi(argv[1]) : 2000;
    auto backend = makeHidapiBackend();
    if (!backend) {
        print("journal no HID library");
        return 1;
    }
    PrintingSink sink;
    TemperSensors sensors(*backend, sink, {std::chrono::milliseconds(intervalMs), {}, [](const std::string& l) {
                                               print("journal " + l);
                                           }});
    sensors.start();
    for (std::string line; std::getline(std::cin, line);)
        if (line == "sticks")
            for (const auto& stick : sensors.sticks())
                print("stick " + stick.name + " " + stateName(stick.state) + " " + stick.firmware);
    sensors.stop();
    return 0;
}
