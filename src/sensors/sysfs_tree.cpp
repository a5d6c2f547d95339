/*
 * Finds temperature and humidity sensors under a sysfs root and reads them into samples. scanSysfs
 * lists 1-wire thermometers from the bus's device folders, then every hwmon chip's temp and
 * humidity channels, in sorted folder order. Each entry carries the files to read. readSysfsSensor
 * reads one entry: 1-wire text goes through parseW1Slave, and hwmon values are integer thousandths
 * rounded to hundredths. sysfsRoot lets an environment variable move the whole tree.
 */
#include "sensors/sysfs_tree.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "sensors/w1_slave.h"

namespace nembra {

namespace fs = std::filesystem;

namespace {

// Relative paths, so they can be joined onto any root.
constexpr const char* kW1Devices = "sys/bus/w1/devices";
constexpr const char* kHwmonClass = "sys/class/hwmon";
constexpr const char* kDevices = "sys/devices";
// How the kernel names the hwmon view of a 1-wire probe.
constexpr std::string_view kW1HwmonChip = "w1_slave_temp";

bool readText(const fs::path& path, std::string& text) {
    // The whole file is read in binary. A failed open or a stream error leaves text untouched and
    // returns false.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return false;
    text = content.str();
    return true;
}

std::string firstLine(const fs::path& path) {
    std::string text;
    if (!readText(path, text)) return {};
    // Without a newline, find returns npos and substr keeps the whole text. A failed read gives an
    // empty line.
    return text.substr(0, text.find('\n'));
}

std::vector<fs::path> folders(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code error;
    // An error ends the listing quietly and keeps what was found; a missing folder gives an empty
    // list.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error)) found.push_back(it->path());
    // Sorting keeps the listing order, and so the order in which sensors are first seen, the same
    // on each scan.
    std::sort(found.begin(), found.end());
    return found;
}

void scanW1(const fs::path& root, std::vector<SysfsSensor>& sensors) {
    for (const fs::path& folder : folders(root / kW1Devices)) {
        const std::string romId = folder.filename().string();
        // Other folders on the bus are skipped.
        if (isW1ThermometerId(romId))
            sensors.push_back({w1SensorName(romId), SensorKind::oneWire, {}, folder / "w1_slave", {}});
    }
}

// The chip's device below sys/devices ("platform/coretemp.0"), or its path
// from the root when it lies elsewhere; empty without a device link.
std::string devicePath(const fs::path& root, const fs::path& chip) {
    std::error_code error;
    // Resolves the device link. A chip without one, or with a dangling one, has no device path.
    const fs::path device = fs::canonical(chip / "device", error);
    if (error) return {};
    // Tries sys/devices first, then the root. A relative path starting with ".." lies outside that
    // base.
    for (const fs::path& base : {root / kDevices, root}) {
        const fs::path canonicalBase = fs::canonical(base, error);
        if (error) continue;
        const fs::path relative = device.lexically_relative(canonicalBase);
        if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
    }
    // When the device lies outside both bases, its absolute canonical path is used.
    return device.generic_string();
}

// The channel numbers of the chip's "<kind>N_input" files.
std::vector<int> channels(const fs::path& chip, const std::string& kind) {
    // At most four digits, so "temp1_input" yields 1, "temp12345_input" is ignored, and stoi
    // cannot overflow.
    const std::regex pattern(kind + "([0-9]{1,4})_input");
    std::vector<int> numbers;
    std::error_code error;
    for (fs::directory_iterator it(chip, error), end; !error && it != end; it.increment(error)) {
        std::smatch match;
        const std::string file = it->path().filename().string();
        if (std::regex_match(file, match, pattern)) numbers.push_back(std::stoi(match[1]));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void scanHwmonChip(const fs::path& root, const fs::path& chip, std::vector<SysfsSensor>& sensors) {
    const std::string name = firstLine(chip / "name");
    // Skips a chip without a readable name, and also the hwmon view of a 1-wire probe, which is
    // already read through w1_slave.
    if (name.empty() || name == kW1HwmonChip) return;
    const std::string device = devicePath(root, chip);
    const std::vector<int> temps = channels(chip, "temp");
    for (int n : temps) {
        const std::string temp = "temp" + std::to_string(n);
        // A humidity channel with the same number as a temp channel becomes that sensor's humidity
        // file.
        const fs::path humidity = chip / ("humidity" + std::to_string(n) + "_input");
        sensors.push_back({hwmonSensorName(name, device, temp), SensorKind::hwmon, firstLine(chip / (temp + "_label")),
                           chip / (temp + "_input"), fs::exists(humidity) ? humidity : fs::path()});
    }
    for (int n : channels(chip, "humidity")) {
        // Paired humidity channels are skipped. The rest become humidity-only sensors with no
        // temperature file.
        if (std::find(temps.begin(), temps.end(), n) != temps.end()) continue;
        const std::string humidity = "humidity" + std::to_string(n);
        sensors.push_back({hwmonSensorName(name, device, humidity),
                           SensorKind::hwmon,
                           firstLine(chip / (humidity + "_label")),
                           {},
                           chip / (humidity + "_input")});
    }
}

SysfsRead failed(std::string problem) { return {SysfsRead::Status::failed, {}, std::move(problem)}; }

// A hwmon value in thousandths as hundredths, or a problem.
std::optional<std::int32_t> readMilli(const fs::path& file, std::string& problem) {
    std::string text;
    if (!readText(file, text)) {
        problem = "cannot read " + file.filename().string();
        return std::nullopt;
    }
    std::int64_t milli = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milli);
    // from_chars stops at the trailing newline, so only an empty or non-numeric start fails:
    // "23125\n" reads 23125 and gives 2313.
    if (error != std::errc() || end == text.data()) {
        problem = "unreadable " + file.filename().string();
        return std::nullopt;
    }
    return static_cast<std::int32_t>(centiFromMilli(milli));
}

SysfsRead readW1(const SysfsSensor& sensor) {
    std::string text;
    if (!readText(sensor.temperatureFile, text)) return failed("cannot read w1_slave");
    const W1Reading reading = parseW1Slave(text);
    // A 1-wire read carries only a temperature. A gone status passes through so the tracker loses
    // the sensor at once; a rejected one counts as a failed read.
    switch (reading.status) {
        case W1Reading::Status::reading:
            return {SysfsRead::Status::reading, {sensor.name, reading.centiCelsius, std::nullopt}, {}};
        case W1Reading::Status::gone: return {SysfsRead::Status::gone, {}, reading.problem};
        case W1Reading::Status::rejected: break;
    }
    return failed(reading.problem);
}

SysfsRead readHwmon(const SysfsSensor& sensor) {
    SysfsRead read{SysfsRead::Status::reading, {sensor.name, std::nullopt, std::nullopt}, {}};
    // Either file may be absent. Each file that is set must read, or the whole read fails with
    // that file's problem.
    if (!sensor.temperatureFile.empty()) {
        read.sample.centiCelsius = readMilli(sensor.temperatureFile, read.problem);
        if (!read.sample.centiCelsius) return failed(read.problem);
    }
    if (!sensor.humidityFile.empty()) {
        read.sample.centiPercent = readMilli(sensor.humidityFile, read.problem);
        if (!read.sample.centiPercent) return failed(read.problem);
    }
    return read;
}

}  // namespace

fs::path sysfsRoot() {
    const char* root = std::getenv("NEMBRA_SYSFS_ROOT");
    // An unset or empty variable means the real root.
    return root && *root ? fs::path(root) : fs::path("/");
}

std::vector<SysfsSensor> scanSysfs(const fs::path& root) {
    std::vector<SysfsSensor> sensors;
    // Sensors listed before an error are still returned.
    try {
        scanW1(root, sensors);
        for (const fs::path& chip : folders(root / kHwmonClass)) scanHwmonChip(root, chip, sensors);
    } catch (const fs::filesystem_error&) {
        // A folder went while it was listed: the next scan sees the new tree.
    }
    return sensors;
}

SysfsRead readSysfsSensor(const SysfsSensor& sensor) {
    // Any kind other than oneWire is read as hwmon.
    return sensor.kind == SensorKind::oneWire ? readW1(sensor) : readHwmon(sensor);
}

}  // namespace nembra
