// The sysfs poller on fake trees: what it hands to its sink and says, read
// by read, with the faults of real probes and chips.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "sensors/sysfs_poller.h"
#include "support/temp_folder.h"

namespace nembra {
namespace {

namespace fs = std::filesystem;

// Writes the file, making its folders first.
void writeFile(const fs::path& path, const std::string& text) {
    // The fake tree's folders exist only once something is written into them, so every fake sysfs
    // file is written through here.
    fs::create_directories(path.parent_path());
    test::writeFile(path, text);
}

constexpr const char* kProbe = "28-0316a279d6ff";
constexpr const char* kProbeName = "w1-28-0316a279d6ff";

// Builds the two lines of a w1_slave file. The first ends in the CRC verdict the tests vary, and
// the second carries t= and the reading in thousandths. Passing other bytes replaces both byte
// runs.
std::string w1Text(const std::string& crc, const std::string& milli,
                   const std::string& bytes = "72 01 4b 46 7f ff 0e 10 57") {
    return bytes + " : crc=57 " + crc + "\n" + bytes + " t=" + milli + "\n";
}

// A sysfs tree as the kernel lays it out: hwmon chips live below their
// device in sys/devices, sys/class/hwmon/hwmonN links to them.
class FakeSysfs {
public:
    const fs::path& root() const { return folder_.path(); }

    void w1(const std::string& romId, const std::string& text) {
        writeFile(root() / "sys/bus/w1/devices" / romId / "w1_slave", text);
    }
    // Removing the whole device folder is how a probe that is no longer listed is faked.
    void removeW1(const std::string& romId) { fs::remove_all(root() / "sys/bus/w1/devices" / romId); }

    // The chip's folder, hwmon<number> below the device.
    fs::path hwmon(int number, const std::string& chip, const std::string& device) {
        const std::string hwmonN = "hwmon" + std::to_string(number);
        const fs::path folder = root() / "sys/devices" / device / "hwmon" / hwmonN;
        writeFile(folder / "name", chip + "\n");
        // device points two levels up, from hwmon/hwmonN back to the device folder.
        fs::create_directory_symlink("../..", folder / "device");
        fs::create_directories(root() / "sys/class/hwmon");
        // The class link is relative, from sys/class/hwmon up to sys/devices, so it resolves
        // inside the temporary root.
        fs::create_directory_symlink(fs::path("../../devices") / device / "hwmon" / hwmonN,
                                     root() / "sys/class/hwmon" / hwmonN);
        return folder;
    }
    void removeHwmon(int number, const std::string& device) {
        const std::string hwmonN = "hwmon" + std::to_string(number);
        fs::remove(root() / "sys/class/hwmon" / hwmonN);
        fs::remove_all(root() / "sys/devices" / device / "hwmon" / hwmonN);
    }

private:
    test::TempFolder folder_{"nembra-sysfs"};
};

// What the sink heard and the poller said, in one list.
class Recording final : public SensorSink {
public:
    // Samples and losses come from the poller and sayings come from the log callback. All of them
    // land in one list, so tests also check their order.
    void onSample(const SensorSample& s) override {
        add("sample " + s.name + " " + text(s.centiCelsius) + " " + text(s.centiPercent));
    }
    void onSensorLost(const std::string& name) override { add("lost " + name); }
    void say(const std::string& line) { add("say " + line); }

    // Returns everything heard since the last take and leaves the list empty, so each poll's lines
    // are checked on their own.
    std::vector<std::string> take() {
        std::lock_guard guard(lock_);
        return std::exchange(events_, {});
    }

private:
    static std::string text(const std::optional<std::int32_t>& value) { return value ? std::to_string(*value) : "-"; }
    void add(std::string event) {
        // The lock matters in the thread test, where the poller's thread adds while the test
        // thread takes.
        std::lock_guard guard(lock_);
        events_.push_back(std::move(event));
    }
    std::mutex lock_;
    std::vector<std::string> events_;
};

class SysfsPollerTest : public ::testing::Test {
protected:
    std::vector<std::string> poll() {
        poller_.pollOnce();
        return sink_.take();
    }
    FakeSysfs sysfs_;
    Recording sink_;
    // Declared after sysfs_ and sink_, so both are constructed before the poller is handed the
    // root and the sink.
    SysfsPoller poller_{sysfs_.root(), sink_, [this](const std::string& line) { sink_.say(line); }};
};

using Lines = std::vector<std::string>;

TEST_F(SysfsPollerTest, AProbeIsFoundOnceAndReadEachRound) {
    sysfs_.w1(kProbe, w1Text("YES", "23125"));
    sysfs_.w1("w1_bus_master1", "");  // the bus master is no thermometer
    // 23125 thousandths becomes 2313 hundredths, so 2312.5 rounds up. The missing humidity prints
    // as -, and the found line comes once, before the first sample.
    EXPECT_EQ(poll(), (Lines{"say found sensor w1-28-0316a279d6ff (1-wire)", "sample w1-28-0316a279d6ff 2313 -"}));
    sysfs_.w1(kProbe, w1Text("YES", "-1065"));
    // -1065 gives -107 because -106.5 rounds away from zero. No second found line appears.
    EXPECT_EQ(poll(), (Lines{"sample w1-28-0316a279d6ff -107 -"}));
}

// Each bad read of a probe that was found counts; the third in a row loses
// it, with the last reason; a good read finds it again.
TEST_F(SysfsPollerTest, BadReadsLoseAProbeOnTheThirdInARow) {
    const struct {
        const char* what;
        std::function<void(FakeSysfs&)> fault;
        const char* reason;
    } cases[] = {
        {"CRC NO", [](FakeSysfs& s) { s.w1(kProbe, w1Text("NO", "23125")); }, "CRC mismatch"},
        {"power-up value", [](FakeSysfs& s) { s.w1(kProbe, w1Text("YES", "85000")); }, "power-up value 85.000"},
        {"empty read", [](FakeSysfs& s) { s.w1(kProbe, ""); }, "no CRC line"},
        {"folder gone", [](FakeSysfs& s) { s.removeW1(kProbe); }, "no longer listed"},
    };
    // Each case gets its own tree, sink and poller, so failure counts cannot carry over from one
    // case to the next.
    for (const auto& c : cases) {
        FakeSysfs sysfs;
        Recording sink;
        SysfsPoller poller(sysfs.root(), sink, [&](const std::string& line) { sink.say(line); });
        sysfs.w1(kProbe, w1Text("YES", "20000"));
        poller.pollOnce();
        // Drops the found line and the first sample, so only what the fault causes is checked.
        sink.take();
        c.fault(sysfs);
        poller.pollOnce();
        poller.pollOnce();
        // Two bad rounds hand the sink nothing, not even a sample.
        EXPECT_EQ(sink.take(), Lines{}) << c.what;
        poller.pollOnce();
        // On the third bad round the poller first says why, then tells the sink.
        EXPECT_EQ(sink.take(), (Lines{std::string("say lost sensor w1-28-0316a279d6ff (1-wire): ") + c.reason,
                                      "lost w1-28-0316a279d6ff"}))
            << c.what;
        poller.pollOnce();
        // A probe that is already lost and still failing stays silent.
        EXPECT_EQ(sink.take(), Lines{}) << c.what;
        sysfs.w1(kProbe, w1Text("YES", "21000"));
        // One good read is enough to find the probe again, with a fresh found line and its sample.
        poller.pollOnce();
        EXPECT_EQ(sink.take(),
                  (Lines{"say found sensor w1-28-0316a279d6ff (1-wire)", "sample w1-28-0316a279d6ff 2100 -"}))
            << c.what;
    }
}

TEST_F(SysfsPollerTest, AnAllZeroScratchpadLosesTheProbeAtOnce) {
    sysfs_.w1(kProbe, w1Text("YES", "20000"));
    poll();
    // Unlike the faults above, all-zero bytes lose the probe on the first bad read, not the third.
    sysfs_.w1(kProbe, w1Text("YES", "0", "00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(poll(), (Lines{"say lost sensor w1-28-0316a279d6ff (1-wire): all-zero scratchpad",
                             "lost " + std::string(kProbeName)}));
}

TEST_F(SysfsPollerTest, ABadProbeThatWasNeverFoundSaysNothing) {
    // A reading of 85000 from the very first poll never makes the probe found, so later rounds
    // have nothing to lose.
    sysfs_.w1(kProbe, w1Text("YES", "85000"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(poll(), Lines{});
}

TEST_F(SysfsPollerTest, HwmonChannelsCarryTheirLabelAndHumidity) {
    const fs::path cpu = sysfs_.hwmon(0, "coretemp", "platform/coretemp.0");
    writeFile(cpu / "temp1_input", "45000\n");
    writeFile(cpu / "temp1_label", "Package id 0\n");
    writeFile(cpu / "temp2_input", "43500\n");
    writeFile(cpu / "temp2_crit", "100000\n");
    const fs::path air = sysfs_.hwmon(1, "sht3x", "platform/i2c-1/1-0044");
    writeFile(air / "temp1_input", "21437\n");
    writeFile(air / "humidity1_input", "48215\n");
    const fs::path wet = sysfs_.hwmon(2, "hih6130", "platform/i2c-1/1-0027");
    writeFile(wet / "humidity1_input", "60000\n");
    // This chip sits below the 1-wire probe's device folder and yields no line in the expected
    // list.
    const fs::path probe = sysfs_.hwmon(3, "w1_slave_temp", "w1_bus_master1/28-0316a279d6ff");
    writeFile(probe / "temp1_input", "23125\n");
    // A name is hwmon, the chip, the device path with / and : turned to _, and the channel.
    // temp2_crit adds no sensor, and an unlabelled channel shows (hwmon) alone. For sht3x, temp1
    // and humidity1 come as one sample (21437 gives 2144, 48215 gives 4822). A chip with only
    // humidity gets a humidity1 name and - for temperature.
    EXPECT_EQ(poll(), (Lines{
                          "say found sensor hwmon-coretemp-platform_coretemp.0-temp1 (hwmon, Package id 0)",
                          "sample hwmon-coretemp-platform_coretemp.0-temp1 4500 -",
                          "say found sensor hwmon-coretemp-platform_coretemp.0-temp2 (hwmon)",
                          "sample hwmon-coretemp-platform_coretemp.0-temp2 4350 -",
                          "say found sensor hwmon-sht3x-platform_i2c-1_1-0044-temp1 (hwmon)",
                          "sample hwmon-sht3x-platform_i2c-1_1-0044-temp1 2144 4822",
                          "say found sensor hwmon-hih6130-platform_i2c-1_1-0027-humidity1 (hwmon)",
                          "sample hwmon-hih6130-platform_i2c-1_1-0027-humidity1 - 6000",
                      }));
}

// After a reboot the same chip is hwmon3 instead of hwmon0: same name, no
// loss, no second "found" line.
TEST_F(SysfsPollerTest, ARenumberedHwmonChipKeepsItsName) {
    writeFile(sysfs_.hwmon(0, "sht3x", "platform/i2c-1/1-0044") / "temp1_input", "21437\n");
    poll();
    sysfs_.removeHwmon(0, "platform/i2c-1/1-0044");
    writeFile(sysfs_.hwmon(3, "sht3x", "platform/i2c-1/1-0044") / "temp1_input", "22000\n");
    // The name comes from the device path, not from hwmonN, so the new folder is read as the same
    // sensor in every round.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(poll(), (Lines{"sample hwmon-sht3x-platform_i2c-1_1-0044-temp1 2200 -"}));
}

TEST_F(SysfsPollerTest, AnUnreadableHwmonValueCountsAsAFailedRead) {
    const fs::path chip = sysfs_.hwmon(0, "acpitz", "LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:00");
    writeFile(chip / "temp1_input", "27800\n");
    poll();
    // A value that is not a number is a failed read, counted like the 1-wire faults. The sensor is
    // lost on the third round, with the file named in the reason.
    writeFile(chip / "temp1_input", "N/A\n");
    poll();
    poll();
    EXPECT_EQ(poll(),
              (Lines{"say lost sensor hwmon-acpitz-LNXSYSTM_00_LNXSYBUS_01_LNXTHERM_00-temp1 (hwmon): unreadable "
                     "temp1_input",
                     "lost hwmon-acpitz-LNXSYSTM_00_LNXSYBUS_01_LNXTHERM_00-temp1"}));
}

TEST(SysfsPollerThread, PollsAtOnceAndStopsWithoutWaitingOutTheInterval) {
    FakeSysfs sysfs;
    sysfs.w1(kProbe, w1Text("YES", "23125"));
    Recording sink;
    SysfsPoller poller(sysfs.root(), sink, [&](const std::string& line) { sink.say(line); });
    // The loop waits up to ten seconds only so that a poller that never reads fails the test
    // instead of hanging it. The first round is expected almost at once.
    poller.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> events;
    while (events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        for (std::string& e : sink.take()) events.push_back(std::move(e));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto stopping = std::chrono::steady_clock::now();
    poller.stop();
    // stop must return sooner than kInterval, so it cannot be sleeping out the wait between
    // rounds.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, SysfsPoller::kInterval);
    EXPECT_EQ(events, (Lines{"say found sensor w1-28-0316a279d6ff (1-wire)", "sample w1-28-0316a279d6ff 2313 -"}));
}

}  // namespace
}  // namespace nembra
