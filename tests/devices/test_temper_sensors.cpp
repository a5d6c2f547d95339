// TEMPer sticks on a scripted HID bus: the conversation (asked again when
// short or stuck, stale reports dropped) and the poller (names, lost and
// found, unknown firmware, the interfaces it must leave alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/thermometers/temper/temper_sensors.h"
#include "devices/thermometers/temper/temper_stick.h"
#include "support/scripted_backend.h"

using namespace nembra;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// This is the same 16-byte NUL-padded name as in the decoding tests, with no other pad byte
// offered.
Bytes firmware(const std::string& name) {
    Bytes raw(name.begin(), name.end());
    raw.resize(16, 0);
    return raw;
}

// A V3 answer: internal and probe in hundredths, 0x4E20 for none.
Bytes v3Answer(std::uint16_t internal, std::uint16_t probe) {
    // Each value is split high byte first. For example, 2143 (0x085F) gives 0x08, 0x5F. A negative
    // value passed through uint16_t, such as -250 as 0xFF06, is read back signed by the decoder.
    return {0x80, 0x80, std::uint8_t(internal >> 8), std::uint8_t(internal), 0x4E, 0x20, 0, 0,
            0x80, 0x01, std::uint8_t(probe >> 8),    std::uint8_t(probe),    0x4E, 0x20, 0, 0};
}

// A command reaches the bus as 9 bytes, with a leading 0 report ID. respond and countWrites
// compare whole writes against this form.
Bytes written(const std::uint8_t (&command)[8]) {
    Bytes out(9, 0x00);  // report ID 0 before the output report
    std::copy(std::begin(command), std::end(command), out.begin() + 1);
    return out;
}

// A stick behind the scripted bus: gives its firmware name and its answers
// as 8-byte input reports, as the real ones do. Any thread.
class FakeTemper {
public:
    explicit FakeTemper(Bytes name) : name_(std::move(name)) {}

    // The answers to the read command, in turn; the last one is given again.
    void answer(std::vector<Bytes> answers) {
        std::lock_guard guard(lock_);
        answers_ = std::move(answers);
        next_ = 0;
    }
    // While silent, respond gives no reports for any write, so every query goes unanswered.
    void setSilent(bool silent) {
        std::lock_guard guard(lock_);
        silent_ = silent;
    }
    // The next `count` firmware queries get the first half of the name only.
    void cutFirmware(int count) {
        // The count is used up one query at a time in respond.
        std::lock_guard guard(lock_);
        cutFirmware_ = count;
    }
    // This counts only read commands answered from a non-empty script. Firmware queries and silent
    // rounds are not counted.
    int readCommands() const {
        std::lock_guard guard(lock_);
        return readCommands_;
    }

    // The lambda captures this. Each poller test therefore declares its FakeTemper before the
    // fixture, so the fake outlives the bus.
    ScriptedHidBus::Responder responder() {
        return [this](const Bytes& out) { return respond(out); };
    }

private:
    std::vector<Bytes> respond(const Bytes& out) {
        std::lock_guard guard(lock_);
        if (silent_) return {};
        if (out == written(TemperStick::kFirmwareCommand)) {
            // The && short-circuits, so cutFirmware_ is decremented only while it is positive and
            // never goes below zero. With cutFirmware(2), the first two queries are cut and the
            // third gets the whole name.
            const bool cut = cutFirmware_ > 0 && cutFirmware_--;
            // The first 8 bytes of the name become one report instead of two.
            return reports(cut ? Bytes(name_.begin(), name_.begin() + 8) : name_);
        }
        // Any other write, or a read with no script set, gets no reports.
        if (out != written(TemperStick::kReadCommand) || answers_.empty()) return {};
        ++readCommands_;
        // min holds the index at the last answer once next_ runs past the end. For example, with a
        // script {a, b}, reads give a, b, b, b, and so on.
        const Bytes& answer = answers_[std::min(next_++, answers_.size() - 1)];
        return reports(answer);
    }

    // The data is sent as chunks of at most 8 bytes, each preceded by 0x00. For example, 16 bytes
    // give two 9-byte reports and 4 bytes give one 5-byte report. Empty data gives no reports.
    static std::vector<Bytes> reports(const Bytes& data) {
        std::vector<Bytes> out;
        for (std::size_t at = 0; at < data.size(); at += 8) {
            Bytes report{0x00};  // the link's report ID byte for an unnumbered device
            report.insert(report.end(), data.begin() + at, data.begin() + std::min(at + 8, data.size()));
            out.push_back(std::move(report));
        }
        return out;
    }

    // mutable lets the const readCommands lock. The lock guards every field below, since the
    // responder may run on a thread other than the test's.
    mutable std::mutex lock_;
    Bytes name_;
    std::vector<Bytes> answers_;
    std::size_t next_ = 0;
    bool silent_ = false;
    int cutFirmware_ = 0;
    int readCommands_ = 0;
};

constexpr TemperTimings kQuick{50, 20};

// Only the usage page and port path are set; every other option keeps its default.
ScriptedHidBus::PlugOptions onPage(std::uint16_t usagePage, std::string portPath) {
    ScriptedHidBus::PlugOptions options;
    options.usagePage = usagePage;
    options.portPath = std::move(portPath);
    return options;
}

// This counts writes to any device on the bus whose bytes equal the command in its written 9-byte
// form.
int countWrites(const ScriptedHidBus& bus, const std::uint8_t (&command)[8]) {
    const auto all = bus.writes();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const auto& w) { return w.report == written(command); }));
}

// One stick on the bus, opened for a conversation.
struct StickFixture {
    ScriptedHidBus bus;
    FakeTemper fake;
    // backend is built from bus, so bus must be declared, and so initialised, before it.
    std::unique_ptr<HidBackend> backend = bus.backend();
    std::unique_ptr<HidLink> link;

    explicit StickFixture(Bytes name) : fake(std::move(name)) {
        bus.plug("stick", 0x1a86, 0xe025, onPage(0xFF00, "1-1"));
        bus.setResponder("stick", fake.responder());
        // The stick is the only device plugged in, so enumerate().at(0) is that stick; at throws
        // if nothing is listed.
        link = backend->open(backend->enumerate().at(0).path);
    }
};

// This dereferences without a check, relying on the decoding tests having shown that this name has
// a family.
const TemperFamily& v3Family() { return *findTemperFamily(firmware("TEMPer2_V3.7")); }

TEST(TemperConversation, AShortFirmwareNameIsAskedForAgain) {
    // The fake's name has no ids tied to it; the stick is plugged in with the ids set in
    // StickFixture.
    StickFixture f(firmware("TEMPerGold"));
    // Two cut answers and then a whole one lead to three firmware writes.
    f.fake.cutFirmware(2);
    TemperStick stick(*f.link, kQuick);
    const auto name = stick.readFirmware();
    EXPECT_EQ(name, firmware("TEMPerGold"));  // NUL padding kept, as given
    EXPECT_NE(findTemperFamily(name), nullptr);
    EXPECT_EQ(countWrites(f.bus, TemperStick::kFirmwareCommand), 3);
}

// When every answer is cut, readFirmware stops after kFirmwareTries queries and returns the 8
// bytes it received rather than nothing.
TEST(TemperConversation, AStickThatNeverGivesItsWholeNameGivesWhatCame) {
    const Bytes name = firmware("TEMPerGold_V3.1");
    StickFixture f(name);
    f.fake.cutFirmware(100);
    TemperStick stick(*f.link, kQuick);
    EXPECT_EQ(stick.readFirmware(), Bytes(name.begin(), name.begin() + 8));
    EXPECT_EQ(countWrites(f.bus, TemperStick::kFirmwareCommand), TemperStick::kFirmwareTries);
}

// The first answer holds only the first report. The read asks again and decodes the full second
// answer, so there are two read commands.
TEST(TemperConversation, AShortAnswerIsAskedForAgain) {
    StickFixture f(firmware("TEMPer2_V3.7"));
    const Bytes good = v3Answer(2143, 1931);
    f.fake.answer({Bytes(good.begin(), good.begin() + 8), good});
    TemperStick stick(*f.link, kQuick);
    const auto reading = stick.read(v3Family());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->internal->centiCelsius, 2143);
    EXPECT_EQ(reading->probe->centiCelsius, 1931);
    EXPECT_EQ(f.fake.readCommands(), 2);
}

// The only scripted answer is 4 bytes and repeats. After kAnswerTries read commands, read gives up
// with nullopt.
TEST(TemperConversation, OnlyShortAnswersGiveNoReading) {
    StickFixture f(firmware("TEMPer2_V3.7"));
    f.fake.answer({{0x80, 0x80, 0x08, 0x5F}});
    TemperStick stick(*f.link, kQuick);
    EXPECT_EQ(stick.read(v3Family()), std::nullopt);
    EXPECT_EQ(f.fake.readCommands(), TemperStick::kAnswerTries);
}

// With the script a, a, a, b, the first two reads give a. The third read also gets a, which is the
// third time alike, so it asks again and gets b. That makes four read commands in total.
TEST(TemperConversation, AStuckAnswerIsAskedForAgainAndAStableOneKept) {
    StickFixture f(firmware("TEMPer2_V3.7"));
    const Bytes a = v3Answer(2143, 1931), b = v3Answer(2150, 1931);
    f.fake.answer({a, a, a, b});
    TemperStick stick(*f.link, kQuick);
    for (int n = 0; n < 2; ++n) EXPECT_EQ(stick.read(v3Family())->internal->centiCelsius, 2143);
    // The third time alike looks stuck: asked again, the stick moves on.
    EXPECT_EQ(stick.read(v3Family())->internal->centiCelsius, 2150);
    EXPECT_EQ(f.fake.readCommands(), 4);

    // A value that really stays gives the same answer however often asked.
    f.fake.answer({b});
    // After the re-ask returns the same b again, the value is kept rather than rejected.
    for (int n = 0; n < 3; ++n) EXPECT_EQ(stick.read(v3Family())->internal->centiCelsius, 2150);
}

// A stray second report is already queued before the command is sent. The reading must come only
// from reports after the command, so its 0x078B must not appear as the probe.
TEST(TemperConversation, AReportLeftOverFromBeforeIsNotTheAnswer) {
    StickFixture f(firmware("TEMPer2_V3.7"));
    f.fake.answer({v3Answer(2143, 0x4E20)});
    f.bus.sendReport("stick", {0x00, 0x80, 0x01, 0x07, 0x8B, 0x4E, 0x20, 0x00, 0x00});  // a late second report
    TemperStick stick(*f.link, kQuick);
    const auto reading = stick.read(v3Family());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->internal, (TemperValues{2143, std::nullopt}));
    EXPECT_EQ(reading->probe, std::nullopt);
}

// The stick is made silent and then unplugged. The read finds no answer, and gone() reports the
// stick as lost rather than just quiet.
TEST(TemperConversation, AStickPulledOutMidwayIsGone) {
    StickFixture f(firmware("TEMPer2_V3.7"));
    f.fake.setSilent(true);
    TemperStick stick(*f.link, kQuick);
    f.bus.unplug("stick");
    EXPECT_EQ(stick.read(v3Family()), std::nullopt);
    EXPECT_TRUE(stick.gone());
}

// What the poller hands over, for the test's thread to wait on.
class RecordingSink final : public SensorSink {
public:
    // Events are stored as text, for example "sample temper-1-1-internal 2143 -", with "-" for a
    // missing value, so tests can compare exact strings.
    void onSample(const SensorSample& sample) override {
        std::lock_guard guard(lock_);
        events_.push_back("sample " + sample.name + " " + text(sample.centiCelsius) + " " + text(sample.centiPercent));
    }
    void onSensorLost(const std::string& name) override {
        std::lock_guard guard(lock_);
        events_.push_back("lost " + name);
    }
    std::vector<std::string> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    // The events are copied under the lock first, so the search itself runs without holding the
    // lock.
    bool saw(const std::string& event) const {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    void clear() {
        std::lock_guard guard(lock_);
        events_.clear();
    }

private:
    static std::string text(const std::optional<std::int32_t>& value) { return value ? std::to_string(*value) : "-"; }
    mutable std::mutex lock_;
    std::vector<std::string> events_;
};

// The predicate is polled every 5 ms. Once the time limit is passed, the result is false, so
// ASSERT_TRUE ends the test instead of hanging it.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct PollerFixture {
    ScriptedHidBus bus;
    std::unique_ptr<HidBackend> backend = bus.backend();
    RecordingSink sink;
    mutable std::mutex journalLock;
    std::vector<std::string> journal;
    // sensors is declared last, so the sink, journal and journalLock it uses are built before it
    // and destroyed after it. The journal lambda locks because the test reads lines() at the same
    // time.
    TemperSensors sensors{*backend, sink, TemperSensors::Options{20ms, kQuick, [this](const std::string& line) {
                                                                     std::lock_guard guard(journalLock);
                                                                     journal.push_back(line);
                                                                 }}};

    void plugStick(const std::string& name, std::uint16_t vendor, std::uint16_t product, const std::string& port,
                   FakeTemper& fake) {
        // Every stick plugged here is on usage page 0xFF00, the page the sensor interface check
        // accepts.
        bus.plug(name, vendor, product, onPage(0xFF00, port));
        bus.setResponder(name, fake.responder());
    }
    std::vector<std::string> lines() const {
        std::lock_guard guard(journalLock);
        return journal;
    }
};

TEST(TemperSensors, EachStickIsReadUnderItsPortAndOtherInterfacesAreLeftAlone) {
    FakeTemper v3(firmware("TEMPer2_V3.7")), old(firmware("TEMPer2_M12_V1.3"));
    PollerFixture f;
    // -250 wraps to 0xFF06, and the expected sample shows it read back as -250.
    v3.answer({v3Answer(2143, static_cast<std::uint16_t>(-250))});
    old.answer({{0x80, 0x04, 0x1A, 0x00, 0xFE, 0x40, 0x00, 0x00}});
    f.plugStick("v3", 0x1a86, 0xe025, "1-1.2", v3);
    f.plugStick("old", 0x0c45, 0x7401, "usb-0000:00:14.0-3", old);
    // The v3 stick's keyboard interface, the station's own thermometer on a
    // vendor page and a relay board: none of them is talked to.
    f.bus.plug("keyboard", 0x1a86, 0xe025, onPage(0x0001, "1-1.2"));
    f.bus.plug("own", 0x0000, 0x0003, onPage(0xFF00, "1-4"));
    f.bus.plug("relay", 0x16c0, 0x05df, onPage(0xFF00, "1-5"));
    f.sensors.start();

    const std::vector<std::string> expected = {
        "sample temper-1-1.2-internal 2143 -", "sample temper-1-1.2-probe -250 -",
        "sample temper-usb-0000-00-14.0-3-internal 2600 -", "sample temper-usb-0000-00-14.0-3-probe -175 -"};
    EXPECT_TRUE(eventually(
        [&] { return std::all_of(expected.begin(), expected.end(), [&](const auto& e) { return f.sink.saw(e); }); }));
    f.sensors.stop();
    // After stop, every recorded write went to one of the two sticks.
    for (const auto& w : f.bus.writes()) EXPECT_TRUE(w.name == "v3" || w.name == "old") << w.name;
    const auto sticks = f.sensors.sticks();
    ASSERT_EQ(sticks.size(), 2u);
    // The status carries the firmware name with its NUL padding removed.
    EXPECT_EQ(sticks[0], (TemperStickStatus{"temper-1-1.2", "TEMPer2_V3.7", TemperStickStatus::State::reading}));
    EXPECT_EQ(sticks[1].state, TemperStickStatus::State::reading);
}

TEST(TemperSensors, AStickThatStopsAnsweringIsLostAndFoundAgain) {
    FakeTemper stick(firmware("TEMPerGold_V3.1"));
    PollerFixture f;
    stick.answer({v3Answer(2143, 1931)});
    f.plugStick("stick", 0x413d, 0x2107, "2-1", stick);
    f.sensors.start();
    ASSERT_TRUE(eventually([&] { return f.sink.saw("sample temper-2-1-probe 1931 -"); }));

    stick.setSilent(true);
    ASSERT_TRUE(eventually([&] { return f.sink.saw("lost temper-2-1-probe"); }));  // after the internal one
    EXPECT_TRUE(f.sink.saw("lost temper-2-1-internal"));
    // Once both sensors are reported lost, the stick's status shows it as lost.
    EXPECT_EQ(f.sensors.sticks().at(0).state, TemperStickStatus::State::lost);

    f.sink.clear();
    stick.answer({v3Answer(2200, 0x4E20)});  // back, with its probe pulled out
    stick.setSilent(false);
    ASSERT_TRUE(eventually([&] { return f.sink.saw("sample temper-2-1-internal 2200 -"); }));
    f.sensors.stop();
    // Lost once, not again each silent round; the probe gave nothing since.
    for (const auto& event : f.sink.events()) EXPECT_EQ(event, "sample temper-2-1-internal 2200 -");
    const auto lines = f.lines();
    // Across the whole silent stretch, the journal reports the stick going quiet exactly once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& l) { return l.find("stopped answering") != std::string::npos; }),
              1);
}

TEST(TemperSensors, AProbePulledFromAWorkingStickIsLost) {
    FakeTemper stick(firmware("TEMPer2_V4.1"));
    PollerFixture f;
    stick.answer({v3Answer(2143, 1931)});
    f.plugStick("stick", 0x3553, 0xa001, "3-2", stick);
    f.sensors.start();
    ASSERT_TRUE(eventually([&] { return f.sink.saw("sample temper-3-2-probe 1931 -"); }));
    // 0x4E20 marks no probe. The stick keeps answering, so only the probe sensor is lost.
    stick.answer({v3Answer(2143, 0x4E20)});
    ASSERT_TRUE(eventually([&] { return f.sink.saw("lost temper-3-2-probe"); }));
    f.sensors.stop();
    EXPECT_FALSE(f.sink.saw("lost temper-3-2-internal"));
}

TEST(TemperSensors, AnUnknownFirmwareGivesOneHexLineAndNoReading) {
    FakeTemper stick(firmware("TEMPer3_V9.1"));
    PollerFixture f;
    stick.answer({v3Answer(2143, 1931)});
    f.plugStick("stick", 0x413d, 0x2107, "1-3", stick);
    f.sensors.start();
    ASSERT_TRUE(eventually([&] {
        // The wait ends once the stick is listed with an unknown firmware.
        return !f.sensors.sticks().empty() && f.sensors.sticks()[0].state == TemperStickStatus::State::unknown;
    }));
    std::this_thread::sleep_for(100ms);  // several more rounds
    f.sensors.stop();

    EXPECT_EQ(f.sink.events(), std::vector<std::string>{});
    // The single journal line carries the ids, the device path, the raw name and the one answer,
    // all in hex.
    EXPECT_EQ(f.lines(),
              std::vector<std::string>{
                  "TEMPer (413d:2107) at scripted:stick:1 has an unknown firmware: name 54 45 4D 50 65 72 33 "
                  "5F 56 39 2E 31 00 00 00 00, answer 80 80 08 5F 4E 20 00 00 80 01 07 8B 4E 20 00 00; no "
                  "readings from it (please report this line)"});
    // Even with an unknown firmware, the name is stored with its padding removed.
    EXPECT_EQ(f.sensors.sticks()[0].firmware, "TEMPer3_V9.1");
    EXPECT_EQ(stick.readCommands(), 1);  // the sample, never a reading
}

TEST(TemperSensors, AStickUnpluggedIsLostAtOnceAndReadAgainWhenBack) {
    FakeTemper stick(firmware("TEMPerX_V3.3"));
    PollerFixture f;
    stick.answer({v3Answer(2143, 0x4E20)});
    f.plugStick("stick", 0x413d, 0x2107, "1-1", stick);
    f.sensors.start();
    ASSERT_TRUE(eventually([&] { return f.sink.saw("sample temper-1-1-internal 2143 -"); }));
    // Unplugging, unlike going silent, also drops the stick from sticks().
    f.bus.unplug("stick");
    ASSERT_TRUE(eventually([&] { return f.sink.saw("lost temper-1-1-internal"); }));
    EXPECT_TRUE(eventually([&] { return f.sensors.sticks().empty(); }));

    f.sink.clear();
    stick.answer({v3Answer(1800, 0x4E20)});
    // The stick is plugged back under the same port, so the sample names match the earlier ones.
    f.plugStick("stick", 0x413d, 0x2107, "1-1", stick);
    EXPECT_TRUE(eventually([&] { return f.sink.saw("sample temper-1-1-internal 1800 -"); }));
    f.sensors.stop();
}

TEST(TemperSensors, AStickThatCannotBeOpenedIsToldOnceAndTheOthersAreRead) {
    FakeTemper good(firmware("TEMPerGold_V3.1"));
    PollerFixture f;
    auto locked = onPage(0xFF00, "1-1");
    // This device is listed but refuses to open. The journal must say so only once, and the good
    // stick must still be read.
    locked.openable = false;
    f.bus.plug("locked", 0x413d, 0x2107, locked);
    good.answer({v3Answer(2143, 0x4E20)});
    f.plugStick("good", 0x413d, 0x2107, "1-2", good);
    f.sensors.start();
    ASSERT_TRUE(eventually([&] { return f.sink.saw("sample temper-1-2-internal 2143 -"); }));
    std::this_thread::sleep_for(100ms);  // several more rounds
    f.sensors.stop();
    const auto lines = f.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& l) { return l.find("cannot be opened") != std::string::npos; }),
              1);
    // The open error is the first journal line, and it carries the device path and the error text.
    EXPECT_NE(lines.front().find("scripted:locked:1 cannot be opened: Permission denied"), std::string::npos)
        << lines.front();
}

TEST(TemperSensors, StopDoesNotWaitForASilentStick) {
    FakeTemper stick(firmware("TEMPerGold"));
    PollerFixture f;
    stick.setSilent(true);
    f.plugStick("stick", 0x413d, 0x2107, "1-1", stick);
    // This second poller shares the backend and sink but drops its journal lines. Its long timings
    // make a silent stick's identification slow.
    TemperSensors slow(*f.backend, f.sink, {20ms, TemperTimings{1000, 1000}, [](const std::string&) {}});
    slow.start();
    ASSERT_TRUE(eventually([&] { return countWrites(f.bus, TemperStick::kFirmwareCommand) > 0; }));
    // A whole identification would take kFirmwareTries seconds.
    const auto before = std::chrono::steady_clock::now();
    slow.stop();
    // stop must return well before the whole identification could finish.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

}  // namespace
