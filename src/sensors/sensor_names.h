// The stable names of the sysfs sensors, their kinds, and the rounding of
// the kernel's thousandths into a sample's hundredths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nembra {

// The kinds of sensor beside the station's own thermometer, in the order the
// station prefers them when no `Sensor` setting names one.
enum class SensorKind { temper, oneWire, hwmon, other };

// The kind a sample's name tells: "temper-...", "w1-...", "hwmon-...".
SensorKind sensorKindOf(std::string_view name);

// "TEMPer", "1-wire", "hwmon" or "sensor", for the journal's lines.
std::string_view sensorKindText(SensorKind kind);

// Thousandths (m°C, milli-%) to hundredths, halves away from zero
// (23125 -> 2313, -1065 -> -107).
constexpr std::int64_t centiFromMilli(std::int64_t milli) {
    return milli >= 0 ? (milli + 5) / 10 : -((-milli + 5) / 10);
}

// Whether a folder of /sys/bus/w1/devices is a thermometer the station reads:
// a family of 10, 22, 28, 3b or 42, a '-', and 12 hex digits of serial.
bool isW1ThermometerId(std::string_view romId);

// "w1-28-0316a279d6ff" for the ROM id "28-0316a279d6ff".
std::string w1SensorName(std::string_view romId);

// `text` with every character but letters, digits, '-', '_' and '.' made '_'.
std::string safeNamePart(std::string_view text);

// "hwmon-coretemp-platform_coretemp.0-temp1": the chip's name, its device's
// path below /sys/devices (none for a chip without a device), the channel.
std::string hwmonSensorName(std::string_view chip, std::string_view devicePath, std::string_view channel);

}  // namespace nembra
