// The HID controller and the station's device handlers, driven through the
// scripted bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "devices/device_handlers.h"
#include "devices/known_devices.h"
#include "support/event_pump.h"
#include "support/scripted_backend.h"
#include "support/temp_folder.h"

using namespace nembra;
namespace fs = std::filesystem;

namespace nembra {
// "feature relay 00 FF 01 ...": a failed comparison of writes shows the bytes.
void PrintTo(const ScriptedHidBus::Write& write, std::ostream* out) {
    *out << (write.feature ? "feature " : "output ") << write.name << std::hex;
    for (std::uint8_t b : write.report) *out << ' ' << unsigned(b);
}
}  // namespace nembra
using Bytes = std::vector<std::uint8_t>;

namespace {

using test::pumpPending;
using test::pumpUntil;

std::string utf8(const std::string& cp1251) { return cp1251ToUtf8(cp1251); }

// ---- the controller's own events, in order

class EventLog {
public:
    explicit EventLog(HidController& c) {
        c.setOnEnumerate([this](HidDevice& d, int i) {
            add("enumerate " + name(d) + " " + std::to_string(i));
            return true;
        });
        c.setOnDeviceChange([this] { add("change"); });
        c.setOnArrival([this](HidDevice& d) { add("arrival " + name(d)); });
        c.setOnRemoval([this](HidDevice& d) { add("removal " + name(d)); });
        c.setOnDeviceUnplug([this](HidDevice& d) { add("unplug " + name(d)); });
    }
    std::vector<std::string> take() { return std::exchange(events_, {}); }
    void add(std::string e) { events_.push_back(std::move(e)); }

private:
    // Product IDs 1, 2, 3... are devices A, B, C...
    static std::string name(HidDevice& d) { return std::string(1, char('A' + d.productId() - 1)); }
    std::vector<std::string> events_;
};

using Events = std::vector<std::string>;

TEST(HidController, PassesRaiseTheirEventsInOrder) {
    ScriptedHidBus bus;
    bus.plug("a", 1, 1, u"A");
    bus.plug("b", 1, 2, u"B");
    HidController controller(bus.backend());
    EventLog log(controller);  // attaching the change handler ran a pass: no arrival handler yet
    EXPECT_EQ(log.take(), (Events{"change"}));

    pumpPending();  // the forced pass posted at creation
    EXPECT_EQ(log.take(), (Events{"change"}));

    controller.deviceChange();  // nothing changed, not forced
    EXPECT_EQ(log.take(), Events{});

    bus.plug("c", 1, 3, u"C");
    EXPECT_EQ(log.take(), (Events{"arrival C", "change"}));

    bus.unplug("a");
    EXPECT_EQ(log.take(), (Events{"unplug A", "removal A", "change"}));
}

TEST(HidController, SeveralVanishedDevicesGoLastFirstBeforeTheArrivals) {
    ScriptedHidBus bus;
    HidController controller(bus.backend());
    EventLog log(controller);
    bool holdPasses = false;
    bus.plug("a", 1, 1, u"A");
    bus.plug("b", 1, 2, u"B");
    bus.plug("c", 1, 3, u"C");
    log.take();
    // A pass is not re-entered: what happens inside the change handler waits
    // for the next pass, which then sees two devices gone and one new.
    controller.setOnDeviceChange([&] {
        log.add("change");
        if (holdPasses) return;
        holdPasses = true;
        bus.unplug("a");
        bus.unplug("c");
        bus.plug("e", 1, 5, u"E");
    });
    log.take();
    controller.deviceChange(true);
    EXPECT_EQ(log.take(), (Events{"change"}));
    controller.deviceChange();
    EXPECT_EQ(log.take(), (Events{"unplug C", "removal C", "unplug A", "removal A", "arrival E", "change"}));
}

TEST(HidController, EnumerateStopsWhenTheHandlerSaysSo) {
    ScriptedHidBus bus;
    bus.plug("a", 1, 1);
    bus.plug("b", 1, 2);
    bus.plug("c", 1, 3);
    HidController controller(bus.backend());
    controller.setOnDeviceChange([] {});
    std::vector<int> offered;
    controller.setOnEnumerate([&](HidDevice&, int index) {
        offered.push_back(index);
        return index < 1;
    });
    EXPECT_EQ(controller.enumerate(), 2);
    EXPECT_EQ(offered, (std::vector<int>{0, 1}));
}

TEST(HidController, NoBackendMeansNoDevicesAndNoEvents) {
    HidController controller(nullptr);
    int changes = 0;
    controller.setOnDeviceChange([&] { ++changes; });
    pumpPending();
    controller.deviceChange(true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(controller.enumerate(), 0);
}

// ---- the station's handlers

// A relay board 16c0:05df on the scripted bus: it takes FF n and FD n as
// feature or output reports, as real boards do, and answers its state report
// with its id and the relays it was switched to.
class FeatureRelayDouble {
public:
    FeatureRelayDouble(ScriptedHidBus& bus, std::string name, std::string id)
        : bus_(bus), name_(std::move(name)), id_(std::move(id)) {
        bus_.setFeatureAnswer(name_, [this](std::uint8_t reportId) -> std::optional<Bytes> {
            if (failReads || reportId != 0) return std::nullopt;
            Bytes answer{0x00};
            for (std::size_t i = 0; i < 5; ++i) answer.push_back(i < id_.size() ? std::uint8_t(id_[i]) : 0);
            answer.insert(answer.end(), {0x00, 0x00, relays()});
            return answer;
        });
    }

    std::uint8_t relays() const {
        std::uint8_t state = 0;
        for (const auto& w : bus_.writes()) {
            if (w.name != name_ || w.report.size() < 3 || w.report[2] < 1 || w.report[2] > 8) continue;
            const auto bit = std::uint8_t(1u << (w.report[2] - 1));
            if (w.report[1] == 0xFF) state |= bit;
            if (w.report[1] == 0xFD) state &= std::uint8_t(~bit);
        }
        return state & std::uint8_t(~stuckOff.load());
    }

    std::atomic<std::uint8_t> stuckOff{0};  // relays that never close
    std::atomic<bool> failReads{false};

private:
    ScriptedHidBus& bus_;
    std::string name_, id_;
};

class DevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<StationState>(AppPaths::inFolder(folder.path()));
        channels = std::make_unique<ChannelMatrix>(*state);
    }
    void TearDown() override {
        handlers.reset();
        controller.reset();
    }

    // The station's start: the controller, its handlers attached in order,
    // then the forced pass from the event loop.
    void start(const char* checkS = "00000000", const char* checkU = "00000000") {
        const auto c = parseChannelStrings(checkS, checkU);
        channels->update([&](ChannelState& s) {
            s.chanS = c.states;
            s.chanU = c.holds;
        });
        controller = std::make_unique<HidController>(bus.backend());
        handlers = std::make_unique<DeviceHandlers>(
            *state, *channels, *controller,
            [this](std::int16_t kind, const std::string& text, const std::string& title) {
                balloons.push_back(std::to_string(kind) + "|" + utf8(text) + "|" + utf8(title));
            },
            [this](const std::string& line) { warnings.push_back(line); }, nullptr, &samples);
        handlers->attach();
        pumpPending();
    }

    void plugThermometer(const std::string& name = "thermo", std::u16string product = u"Термометр",
                         std::u16string serial = u"T1", bool openable = true) {
        bus.plug(name, 0x0000, 0x0003, std::move(product), std::move(serial), openable);
    }
    void plugModule() { bus.plug("module", 0x0207, 0x2010, u"Varkel 8", u""); }
    void plugMouse() { bus.plug("mouse", 0x046D, 0xC077, u"USB Optical Mouse", u""); }

    std::string sensor() const { return utf8(state->sensorStatus); }
    std::string module() const { return utf8(state->moduleStatus); }

    // Sends a report and waits until curTemp shows it.
    bool report(const std::string& name, Bytes bytes, std::int32_t expect) {
        bus.sendReport(name, std::move(bytes));
        return pumpUntil([&] { return state->curTemp == expect; });
    }

    // The writes since the first `from` ones.
    std::vector<ScriptedHidBus::Write> writesSince(std::size_t from) const {
        const auto all = bus.writes();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    static ScriptedHidBus::Write featureSwitch(int relay, bool on, const std::string& name = "relay") {
        return {name, {0x00, std::uint8_t(on ? 0xFF : 0xFD), std::uint8_t(relay), 0, 0, 0, 0, 0, 0}, true};
    }

    ScriptedHidBus bus;
    test::TempFolder folder{"nembra-devices"};
    std::unique_ptr<StationState> state;
    std::unique_ptr<ChannelMatrix> channels;
    std::unique_ptr<HidController> controller;
    std::unique_ptr<DeviceHandlers> handlers;
    // The thermometer's reports as samples, and its losses.
    struct Samples final : SensorSink {
        void onSample(const SensorSample& sample) override {
            heard.push_back(sample.name + " " + std::to_string(*sample.centiCelsius));
        }
        void onSensorLost(const std::string& name) override { heard.push_back(name + " lost"); }
        std::vector<std::string> heard;
    } samples;
    std::vector<std::string> balloons, warnings;
};

TEST_F(DevicesTest, StartWithOnlyTheThermometer) {
    plugThermometer();
    start();
    EXPECT_EQ(sensor(), "датчик активен");
    EXPECT_EQ(module(), "Varkel отсутствует");
    EXPECT_TRUE(balloons.empty());
    EXPECT_NE(handlers->thermoDevice(), nullptr);
    EXPECT_EQ(handlers->moduleDevice(), nullptr);
    EXPECT_TRUE(report("thermo", {0x00, 0x27, 0x01}, 20));
    EXPECT_TRUE(bus.writes().empty());
    EXPECT_EQ(
        warnings,
        (std::vector<std::string>{"found the thermometer (0000:0003) at scripted:thermo:1, sensor hid-0000-0003-T1"}));
}

// As a sensor, the thermometer is named by its serial number, or without one
// by its USB port; its offset moves the whole degrees it shows.
TEST_F(DevicesTest, TheThermometerIsASensorWithItsOffset) {
    state->saveSettingValues({{"Sensor_hid-0000-0003-T1_offset", "-0.6"}});
    plugThermometer();
    start();
    EXPECT_TRUE(report("thermo", {0x00, 0x27, 0x01}, 19));  // 20 - 0.6 °C
    bus.unplug("thermo");
    plugThermometer("thermo", u"Термометр", u"");
    EXPECT_TRUE(report("thermo", {0x00, 0x27, 0x01}, 20));
    EXPECT_EQ(samples.heard,
              (std::vector<std::string>{"hid-0000-0003-T1 2000", "hid-0000-0003-T1 lost", "hid-0000-0003 2000"}));
}

TEST_F(DevicesTest, OneLineWhenAKnownDeviceIsFoundOrLostAndNoneForOthers) {
    plugThermometer();
    start();
    plugModule();
    plugMouse();
    bus.unplug("mouse");
    bus.unplug("module");
    bus.unplug("thermo");
    plugThermometer();
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "found the thermometer (0000:0003) at scripted:thermo:1, sensor hid-0000-0003-T1",
                            "found the channel module (0207:2010) at scripted:module:2",
                            "lost the channel module (0207:2010) at scripted:module:2",
                            "lost the thermometer (0000:0003) at scripted:thermo:1",
                            "found the thermometer (0000:0003) at scripted:thermo:4, sensor hid-0000-0003-T1",
                        }));
}

TEST_F(DevicesTest, StartWithNothingStillRunsTheForcedPass) {
    controller = std::make_unique<HidController>(bus.backend());
    int changes = 0;
    controller->setOnDeviceChange([&] { ++changes; });
    EXPECT_EQ(changes, 0);  // the first pass found nothing
    pumpPending();
    EXPECT_EQ(changes, 1);  // the forced one

    controller.reset();
    start("10000000", "00000000");
    EXPECT_EQ(sensor(), "датчик отсутствует");
    EXPECT_EQ(module(), "Varkel отсутствует");
    EXPECT_TRUE(channels->snapshot().releasePending);  // applyChannels ran
    EXPECT_TRUE(bus.writes().empty());
}

TEST_F(DevicesTest, TheModuleGetsTheStoredOutputsAtStartAndAfterEveryChange) {
    plugModule();
    start("10000001", "10000000");
    EXPECT_EQ(module(), "Varkel активен");
    // The first pass inside attach and the forced pass: one apply each.
    const auto writes = bus.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].report, (Bytes{0x00, 0x81}));
    EXPECT_EQ(writes[0].name, "module");
    channels->releaseStep();
    EXPECT_EQ(bus.writes().back().report, (Bytes{0x00, 0x01}));
    plugMouse();
    EXPECT_EQ(bus.writes().size(), 4u);
    EXPECT_EQ(bus.writes().back().report, (Bytes{0x00, 0x01}));
}

// Every row of the known-devices table, plugged alone: its role's status
// text, its line on standard error, and its decoder or encoder at work.
TEST_F(DevicesTest, EveryKnownKindIsFoundAndWorksInItsRole) {
    start("10000001", "00000000");
    for (const DeviceKind& kind : knownDevices()) {
        const std::string name = std::string("kind ") + kind.name;
        SCOPED_TRACE(name + " " + std::to_string(kind.match.vendorId) + ":" + std::to_string(kind.match.productId));
        warnings.clear();
        const std::size_t writesBefore = bus.writes().size();
        FeatureRelayDouble board(bus, name, "KIND1");
        bus.plug(name, kind.match.vendorId, kind.match.productId, u"P", u"");
        const std::string& status = kind.role == DeviceRole::thermometer ? state->sensorStatus : state->moduleStatus;
        // A relay board has no status text: the arrival's stays.
        EXPECT_EQ(utf8(status),
                  kind.role == DeviceRole::relayBoard ? "включен HID: P" : utf8(std::string(kind.activeText)));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("found the " + std::string(kind.name) + " (", 0), 0u) << warnings[0];
        if (kind.decodeReport) {
            const Bytes data{0x31, 0x01};
            state->curTemp = -999;
            EXPECT_TRUE(report(name, {0x00, 0x31, 0x01}, kind.decodeReport(data.data(), data.size())));
        }
        if (kind.encodeOutputs) {
            ASSERT_FALSE(bus.writes().empty());
            EXPECT_EQ(bus.writes().back().name, name);
            EXPECT_EQ(bus.writes().back().report, kind.encodeOutputs(0x81));
        }
        if (kind.relays) {
            // A board that names no relay count gets all eight: channels 0 and 7 on.
            std::vector<ScriptedHidBus::Write> expected;
            for (int relay = 1; relay <= 8; ++relay)
                expected.push_back({name, kind.relays->encodeSwitch(relay, relay == 1 || relay == 8),
                                    kind.relays->sendAs == ReportType::feature});
            EXPECT_EQ(writesSince(writesBefore), expected);
        }
        bus.unplug(name);
    }
}

// Without the channel module, a relay board drives the outputs: output i is
// relay i+1, only the relays that change are written, and the module takes
// over whenever it is plugged in.
TEST_F(DevicesTest, ARelayBoardDrivesTheOutputsOnlyWithoutTheModule) {
    FeatureRelayDouble board(bus, "relay", "AAAAA");
    bus.plug("relay", 0x16C0, 0x05DF, u"USBRelay2", u"");
    start("11000000", "10000000");
    EXPECT_EQ(module(), "Varkel отсутствует");  // the texts stay the module's
    EXPECT_EQ(
        warnings,
        (std::vector<std::string>{"found the relay board (16C0:05DF) at scripted:relay:1, board id AAAAA, 2 relays"}));
    EXPECT_EQ(writesSince(0), (std::vector<ScriptedHidBus::Write>{featureSwitch(1, true), featureSwitch(2, true)}));
    EXPECT_EQ(board.relays(), 0x03);

    channels->releaseStep();  // the pulse: channel 1 is not held
    EXPECT_EQ(writesSince(2), (std::vector<ScriptedHidBus::Write>{featureSwitch(2, false)}));
    // Channel 2 is beyond the board's two relays: nothing to write.
    channels->update([](ChannelState& c) { c.chanS[2] = 1; });
    channels->applyChannels();
    EXPECT_EQ(bus.writes().size(), 3u);

    plugModule();
    EXPECT_EQ(module(), "Varkel активен");
    EXPECT_EQ(bus.writes().back().name, "module");
    EXPECT_EQ(bus.writes().back().report, (Bytes{0x00, 0x05}));
    EXPECT_EQ(handlers->relayOutputs(), nullptr);

    // The module gone, the board drives again and learns its relays anew.
    const std::size_t before = bus.writes().size();
    bus.unplug("module");
    EXPECT_EQ(module(), "удален HID: Varkel 8");
    EXPECT_EQ(writesSince(before),
              (std::vector<ScriptedHidBus::Write>{featureSwitch(1, true), featureSwitch(2, false)}));

    bus.unplug("relay");
    EXPECT_EQ(warnings.back(), "lost the relay board (16C0:05DF) at scripted:relay:1");
    EXPECT_EQ(handlers->relayOutputs(), nullptr);
    channels->applyChannels();  // nothing left to write to
    EXPECT_EQ(bus.writes().size(), before + 2);
}

TEST_F(DevicesTest, OutputsNamesTheBoardThatDrivesThem) {
    FeatureRelayDouble a(bus, "a", "AAAAA"), b(bus, "b", "BBBBB"), c(bus, "c", "CCCCC");
    bus.plug("a", 0x16C0, 0x05DF, u"USBRelay1", u"");
    bus.plug("b", 0x16C0, 0x05DF, u"USBRelay1", u"");
    state->saveSettingValues({{"Outputs", "BBBBB"}});
    start("10000000", "10000000");
    EXPECT_EQ(a.relays(), 0x00);
    EXPECT_EQ(b.relays(), 0x01);
    EXPECT_EQ(writesSince(0), (std::vector<ScriptedHidBus::Write>{featureSwitch(1, true, "b")}));

    // A named board that is not attached: no other board is switched, and
    // one line says so, however many passes follow.
    state->saveSettingValues({{"Outputs", "CCCCC"}});
    warnings.clear();
    plugMouse();
    bus.unplug("mouse");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "the relay board CCCCC that Outputs names is not attached; no other board is switched"}));
    EXPECT_EQ(handlers->relayOutputs(), nullptr);
    EXPECT_EQ(module(), "удален HID: USB Optical Mouse");
    bus.plug("c", 0x16C0, 0x05DF, u"USBRelay1", u"");
    EXPECT_EQ(c.relays(), 0x01);
    EXPECT_EQ(module(), "включен HID: USBRelay1");
    EXPECT_EQ(a.relays(), 0x00);
}

TEST_F(DevicesTest, ARelayThatReadsBackWrongGivesOneLineAndIsSetAgain) {
    FeatureRelayDouble board(bus, "relay", "AAAAA");
    board.stuckOff = 0x02;  // relay 2 never closes
    bus.plug("relay", 0x16C0, 0x05DF, u"USBRelay2", u"");
    start("11000000", "11000000");
    const std::string mismatch = "the relay board at scripted:relay:1 reads back relays 10 where 11 was set";
    EXPECT_EQ(warnings.back(), mismatch);
    // Every apply sets both relays again; the lines are held back for a minute.
    const std::size_t before = bus.writes().size();
    channels->applyChannels();
    channels->applyChannels();
    EXPECT_EQ(writesSince(before),
              (std::vector<ScriptedHidBus::Write>{featureSwitch(1, true), featureSwitch(2, true),
                                                  featureSwitch(1, true), featureSwitch(2, true)}));
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), mismatch), 1);

    // Read back right, only the changes are written; a read that fails does
    // the same as a mismatch.
    board.stuckOff = 0x00;
    channels->applyChannels();
    channels->update([](ChannelState& c) { c.chanS[0] = 0; });
    channels->applyChannels();
    board.failReads = true;
    channels->update([](ChannelState& c) { c.chanS[0] = 1; });
    channels->applyChannels();
    channels->applyChannels();
    EXPECT_EQ(writesSince(before + 4), (std::vector<ScriptedHidBus::Write>{
                                           featureSwitch(1, true), featureSwitch(2, true), featureSwitch(1, false),
                                           featureSwitch(1, true), featureSwitch(1, true), featureSwitch(2, true)}));
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.find("cannot be read back") != std::string::npos; }),
              0);  // held back: the mismatch's line was less than a minute ago
    EXPECT_EQ(board.relays(), 0x03);
}

TEST_F(DevicesTest, AMouseBesideBothDevices) {
    plugThermometer();
    plugModule();
    start();
    std::string beforeChange;
    controller->setOnDeviceChange([&] {
        beforeChange = module();
        handlers->onHidDeviceChange();
    });
    plugMouse();
    // The arrival text was there; the pass's enumeration put the found texts back.
    EXPECT_EQ(beforeChange, "включен HID: USB Optical Mouse");
    EXPECT_EQ(sensor(), "датчик активен");
    EXPECT_EQ(module(), "Varkel активен");

    state->curTemp = 7;
    bus.unplug("mouse");
    EXPECT_EQ(sensor(), "датчик активен");
    EXPECT_EQ(module(), "Varkel активен");
    EXPECT_EQ(state->curTemp, 0);
    EXPECT_EQ(balloons, (std::vector<std::string>{"1|Удалено HID: USB Optical Mouse|Kalvora, Dunmere Inc."}));
}

TEST_F(DevicesTest, WithoutTheModuleAnotherDeviceLeavesItsArrivalText) {
    plugThermometer();
    start();
    plugMouse();
    EXPECT_EQ(sensor(), "датчик активен");
    EXPECT_EQ(module(), "включен HID: USB Optical Mouse");
}

TEST_F(DevicesTest, UnpluggingTheThermometer) {
    plugThermometer();
    start();
    ASSERT_TRUE(report("thermo", {0x00, 0x2C, 0x01}, 25));
    bus.unplug("thermo");
    // Found at start, never described while attached: its strings are gone with it.
    EXPECT_EQ(state->curTemp, 0);
    EXPECT_EQ(sensor(), "удален HID: VID=0000 PID=0003");
    EXPECT_EQ(module(), "удален HID: VID=0000 PID=0003");
    EXPECT_EQ(balloons, (std::vector<std::string>{"1|Удалено HID: VID=0000 PID=0003|Kalvora, Dunmere Inc."}));
    EXPECT_EQ(handlers->thermoDevice(), nullptr);

    // Plugged in again: a new device, described on arrival, found and read anew.
    plugThermometer();
    EXPECT_EQ(sensor(), "датчик активен");
    EXPECT_TRUE(report("thermo", {0x00, 0x11, 0x01}, -2));
    balloons.clear();
    bus.unplug("thermo");
    EXPECT_EQ(state->curTemp, 0);
    EXPECT_EQ(sensor(), "удален HID: Термометр (Serial=T1)");
    EXPECT_EQ(module(), "удален HID: Термометр (Serial=T1)");
    EXPECT_EQ(balloons, (std::vector<std::string>{"1|Удалено HID: Термометр (Serial=T1)|Kalvora, Dunmere Inc."}));
}

TEST_F(DevicesTest, ADeviceWithoutStringsIsDescribedByItsIds) {
    start();
    plugThermometer("bare", u"", u"");
    EXPECT_EQ(sensor(), "датчик активен");
    bus.unplug("bare");
    EXPECT_EQ(sensor(), "удален HID: VID=0000 PID=0003");
    bus.plug("odd", 0xABCD, 0x00EF);
    EXPECT_EQ(module(), "включен HID: VID=ABCD PID=00EF");
}

TEST_F(DevicesTest, TwoThermometersBothFeedTheTemperature) {
    plugThermometer("first", u"T", u"1");
    plugThermometer("second", u"T", u"2");
    start();
    ASSERT_NE(handlers->thermoDevice(), nullptr);
    EXPECT_EQ(handlers->thermoDevice()->serialNumberString(), u"2");
    EXPECT_TRUE(report("first", {0x00, 0x27, 0x01}, 20));
    EXPECT_TRUE(report("second", {0x00, 0x13, 0x01}, 0));
    EXPECT_TRUE(report("first", {0x00, 0xFF}, -20));
}

TEST_F(DevicesTest, ReportsAreDecodedWhateverTheirIdAndTheDevice) {
    plugThermometer();
    plugModule();
    start();
    EXPECT_TRUE(report("thermo", {0x05, 0x27, 0x01}, 20));
    EXPECT_TRUE(report("module", {0x00, 0x13, 0x01}, 0));
    EXPECT_TRUE(report("thermo", {0x00}, -275));
    EXPECT_TRUE(report("thermo", {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, -276));
}

TEST_F(DevicesTest, ReportsAreHandedOverOneAtATimeAndInOrder) {
    plugThermometer();
    start();
    std::vector<std::int32_t> seen;
    controller->setOnDeviceData([&](HidDevice&, std::uint8_t, const std::uint8_t* data, std::uint16_t size) {
        seen.push_back(static_cast<std::int32_t>(data[0]) | (size > 1 ? data[1] << 8 : 0));
    });
    // Queued before the main thread handles any of them: the reader has to
    // wait for each hand-over, or they would pile up out of step.
    for (int i = 0; i < 200; ++i) bus.sendReport("thermo", {0x00, std::uint8_t(i & 0xFF), std::uint8_t(i >> 8)});
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 200; }));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(DevicesTest, TheReaderWaitsUntilTheReportHasBeenHandled) {
    plugThermometer();
    start();
    bus.sendReport("thermo", {0x00, 0x27, 0x01});
    bus.sendReport("thermo", {0x00, 0x13, 0x01});
    // Without the main thread the reader takes the first report and waits:
    // the second stays with the device.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(bus.pendingReports("thermo"), 1u);
    EXPECT_EQ(state->curTemp, 0);
    EXPECT_TRUE(pumpUntil([&] { return state->curTemp == 0 && bus.pendingReports("thermo") == 0; }));
}

TEST_F(DevicesTest, StoppingWhileAReaderWaitsForTheMainThreadDoesNotHang) {
    plugThermometer();
    plugModule();
    start();
    bus.sendReport("thermo", {0x00, 0x27, 0x01});
    bus.sendReport("module", {0x00, 0x27, 0x01});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both readers now wait
    handlers.reset();
    controller.reset();  // stops and joins them on this, the main, thread
    pumpPending();       // their hand-overs went with the controller
    EXPECT_EQ(state->curTemp, 0);
}

TEST_F(DevicesTest, AKnownDeviceThatCannotBeOpenedIsReportedOnce) {
    plugThermometer("locked", u"T", u"", false);
    start();
    EXPECT_EQ(sensor(), "датчик активен");
    plugMouse();
    bus.unplug("mouse");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("scripted:locked"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("Permission denied"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("packaging/udev"), std::string::npos) << warnings[0];
}

TEST_F(DevicesTest, StringsAreKeptOnceRead) {
    plugThermometer("t", u"Named", u"S");
    start();
    HidDevice* device = handlers->thermoDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->productString(), u"Named");
    // A device whose strings were never read, gone: described by its ids.
    controller->setOnArrival({});
    bus.plug("quiet", 0x1234, 0x5678, u"Quiet", u"Q");
    bool removed = false;
    controller->setOnRemoval([&](HidDevice& d) {
        removed = true;
        EXPECT_EQ(d.productString(), u"");
        EXPECT_EQ(d.serialNumberString(), u"");
    });
    controller->setOnDeviceUnplug({});
    bus.unplug("quiet");
    EXPECT_TRUE(removed);
    // Read while attached, kept after.
    handlers->attach();
    bus.unplug("t");
    EXPECT_EQ(sensor(), "удален HID: Named");
}

}  // namespace
