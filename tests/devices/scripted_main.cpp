// nembra-scripted: the station with a scripted HID bus in place of hidapi,
// for end-to-end tests only (never installed). Everything else is the real
// station: settings beside the executable, tick, web servers, shut-down on
// SIGTERM.
//
// Line protocol, UTF-8, one line a message, fields separated by single
// spaces (an empty field is nothing between two spaces).
//
// Commands, as arguments (each argument one command, run before start-up, so
// those devices are present when the station starts) or on standard input
// (run on the main thread once the station is up):
//   plug NAME VID PID [PRODUCT [SERIAL]]
//                        plugs a device in; VID and PID in hex; PRODUCT and
//                        SERIAL percent-encoded, absent or empty for none
//   plug-locked NAME VID PID [PRODUCT [SERIAL]]
//                        the same, but the device cannot be opened
//   unplug NAME          unplugs it
//   report NAME XX XX... one input report, report ID first, bytes in hex
//   feature-answer NAME XX XX...
//                        the answer to the device's feature reads from now on
//                        (and when plugged later), report ID first; with no
//                        bytes, its feature reads fail
//   feature-relays NAME ID
//                        the device answers its feature reads as a relay board
//                        16c0:05df does: ID (five characters), two zeros, and
//                        the relays that the FF n / FD n reports sent to it
//                        (feature or output) switched on
//   temper NAME CENTI    a TEMPer stick (1a86:e025, firmware TEMPerGold_V3.5,
//                        on its vendor interface, at USB port "1-NAME") whose
//                        internal sensor reads CENTI hundredths of °C and
//                        which has no probe; plugged in by its first command
//                        (the first after an unplug)
//   temper NAME CENTI RH the same stick, its internal sensor reading RH
//                        hundredths of % relative humidity as well
//   status               asks for the two status texts
//
// Lines on standard output, each flushed as soon as written:
//   ready                start-up is done, standard input is read from now on
//   out NAME XX XX...    an output report written to a device, bytes in hex
//   feature NAME XX XX...
//                        a feature report sent to a device, bytes in hex
//   tray TEXT            the icon text of a display refresh (every 1.1 s)
//   status SENSOR<TAB>MODULE
//   error TEXT           a command that was not understood or could not be done
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_station.h"
#include "app/station.h"
#include "core/cp1251.h"
#include "support/scripted_backend.h"

using namespace nembra;

namespace {

// Standard output is written from the main thread and from the tick's thread.
class Output {
public:
    void line(const std::string& text) {
        std::lock_guard guard(mutex_);
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string::npos) return fields;
        start = space + 1;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned long parseHex(const std::string& text, unsigned long max) {
    if (text.empty() || text.size() > 8) throw std::invalid_argument("bad hex number '" + text + "'");
    unsigned long value = 0;
    for (char c : text) {
        const int digit = hexValue(c);
        if (digit < 0) throw std::invalid_argument("bad hex number '" + text + "'");
        value = value * 16 + unsigned(digit);
    }
    if (value > max) throw std::invalid_argument("out of range: '" + text + "'");
    return value;
}

std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::u16string utf8ToUtf16(const std::string& utf8) { return QString::fromStdString(utf8).toStdU16String(); }

std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, out.empty() ? "%02X" : " %02X", unsigned(b));
        out += byte;
    }
    return out;
}

// The relays of the devices that play relay boards, kept from the reports
// written to them. Any thread.
class RelayBoards {
public:
    void play(const std::string& name) {
        std::lock_guard guard(mutex_);
        relays_[name] = 0;
    }

    void written(const ScriptedHidBus::Write& w) {
        std::lock_guard guard(mutex_);
        const auto board = relays_.find(w.name);
        if (board == relays_.end() || w.report.size() < 3 || w.report[2] < 1 || w.report[2] > 8) return;
        const auto bit = std::uint8_t(1u << (w.report[2] - 1));
        if (w.report[1] == 0xFF) board->second |= bit;
        if (w.report[1] == 0xFD) board->second &= std::uint8_t(~bit);
    }

    std::uint8_t relays(const std::string& name) const {
        std::lock_guard guard(mutex_);
        const auto board = relays_.find(name);
        return board == relays_.end() ? 0 : board->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::uint8_t> relays_;
};

class Script {
public:
    Script(ScriptedHidBus& bus, Output& out, RelayBoards& boards) : bus_(bus), out_(out), boards_(boards) {}

    void setStation(Station* station) { station_ = station; }

    void run(const std::string& line) {
        try {
            execute(splitFields(line));
        } catch (const std::exception& e) {
            out_.line("error " + std::string(e.what()) + ": " + line);
        }
    }

private:
    void execute(const std::vector<std::string>& f) {
        const std::string& verb = f[0];
        if ((verb == "plug" || verb == "plug-locked") && f.size() >= 4 && f.size() <= 6) {
            const auto vid = std::uint16_t(parseHex(f[2], 0xFFFF));
            const auto pid = std::uint16_t(parseHex(f[3], 0xFFFF));
            const auto product = f.size() > 4 ? utf8ToUtf16(percentDecode(f[4])) : std::u16string();
            const auto serial = f.size() > 5 ? utf8ToUtf16(percentDecode(f[5])) : std::u16string();
            if (!bus_.plug(f[1], vid, pid, product, serial, verb == "plug")) throw std::invalid_argument("name in use");
        } else if (verb == "unplug" && f.size() == 2) {
            if (!bus_.unplug(f[1])) throw std::invalid_argument("no such device");
            tempers_.erase(f[1]);  // its next temper command plugs it in again
        } else if (verb == "report" && f.size() >= 3) {
            std::vector<std::uint8_t> report;
            for (std::size_t i = 2; i < f.size(); ++i) report.push_back(std::uint8_t(parseHex(f[i], 0xFF)));
            if (!bus_.sendReport(f[1], std::move(report))) throw std::invalid_argument("no such device");
        } else if (verb == "feature-answer" && f.size() >= 2) {
            std::vector<std::uint8_t> answer;
            for (std::size_t i = 2; i < f.size(); ++i) answer.push_back(std::uint8_t(parseHex(f[i], 0xFF)));
            ScriptedHidBus::FeatureAnswer reply;
            if (!answer.empty())
                reply = [answer](std::uint8_t) -> std::optional<std::vector<std::uint8_t>> { return answer; };
            bus_.setFeatureAnswer(f[1], std::move(reply));
        } else if (verb == "feature-relays" && f.size() == 3 && f[2].size() == 5) {
            boards_.play(f[1]);
            const std::string name = f[1], id = f[2];
            bus_.setFeatureAnswer(name, [this, name, id](std::uint8_t) -> std::optional<std::vector<std::uint8_t>> {
                std::vector<std::uint8_t> answer{0x00};
                answer.insert(answer.end(), id.begin(), id.end());
                answer.insert(answer.end(), {0x00, 0x00, boards_.relays(name)});
                return answer;
            });
        } else if (verb == "temper" && (f.size() == 3 || f.size() == 4)) {
            temper(f[1], std::stoi(f[2]), f.size() == 4 ? std::stoi(f[3]) : kNoTemperSensor);
        } else if (verb == "status" && f.size() == 1 && station_) {
            const StationState& state = station_->state();
            out_.line("status " + cp1251ToUtf8(state.sensorStatus) + "\t" + cp1251ToUtf8(state.moduleStatus));
        } else {
            throw std::invalid_argument("not understood");
        }
    }

    // The stick answers its firmware query and the read command as a V3
    // stick does: 8-byte reports, no report ID of its own.
    // The firmware's word for "no value" in a humidity field.
    static constexpr int kNoTemperSensor = 0x4E20;

    struct TemperValues {
        std::atomic<int> centiCelsius;
        std::atomic<int> centiPercent;
    };

    void temper(const std::string& name, int centiCelsius, int centiPercent) {
        auto [it, added] = tempers_.try_emplace(name, std::make_shared<TemperValues>());
        it->second->centiCelsius.store(centiCelsius);
        it->second->centiPercent.store(centiPercent);
        if (!added) return;
        ScriptedHidBus::PlugOptions options;
        options.usagePage = 0xFF00;
        options.portPath = "1-" + name;
        if (!bus_.plug(name, 0x1A86, 0xE025, options)) throw std::invalid_argument("name in use");
        bus_.setResponder(name, [reading = it->second](const std::vector<std::uint8_t>& written) {
            using Report = std::vector<std::uint8_t>;
            if (written.size() < 3 || written[1] != 0x01) return std::vector<Report>{};
            if (written[2] == 0x86) {
                const std::string firmware = "TEMPerGold_V3.5";
                Report first{0x00}, second{0x00};
                for (std::size_t i = 0; i < 16; ++i)
                    (i < 8 ? first : second).push_back(i < firmware.size() ? std::uint8_t(firmware[i]) : 0);
                return std::vector<Report>{first, second};
            }
            if (written[2] != 0x80) return std::vector<Report>{};
            const auto value = std::uint16_t(std::int16_t(reading->centiCelsius.load()));
            const auto humidity = std::uint16_t(reading->centiPercent.load());
            return std::vector<Report>{{0x00, 0x80, 0x80, std::uint8_t(value >> 8), std::uint8_t(value),
                                        std::uint8_t(humidity >> 8), std::uint8_t(humidity), 0, 0},
                                       {0x00, 0x80, 0x01, 0x4E, 0x20, 0x4E, 0x20, 0, 0}};
        });
    }

    ScriptedHidBus& bus_;
    Output& out_;
    RelayBoards& boards_;
    Station* station_ = nullptr;
    std::map<std::string, std::shared_ptr<TemperValues>> tempers_;
};

// Reads standard input on the main thread's event loop, line by line.
void readCommands(Script& script) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    auto pending = std::make_shared<std::string>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pending, &script] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);  // end of input: the station runs on
            return;
        }
        pending->append(buffer, std::size_t(n));
        std::size_t end;
        while ((end = pending->find('\n')) != std::string::npos) {
            std::string line = pending->substr(0, end);
            pending->erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) script.run(line);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    Output out;
    ScriptedHidBus bus;
    RelayBoards boards;
    bus.setWriteObserver([&out, &boards](const ScriptedHidBus::Write& w) {
        boards.written(w);
        out.line((w.feature ? "feature " : "out ") + w.name + " " + hexBytes(w.report));
    });
    Script script(bus, out, boards);
    for (int i = 1; i < argc; ++i) script.run(argv[i]);

    StationWiring wiring;
    wiring.hidBackend = [&bus] { return bus.backend(); };
    wiring.displayObserver = [&out](const std::string& text) { out.line("tray " + cp1251ToUtf8(text)); };
    wiring.started = [&](Station& station) {
        script.setStation(&station);
        readCommands(script);
        out.line("ready");
    };
    return runStation(1, argv, wiring);
}
