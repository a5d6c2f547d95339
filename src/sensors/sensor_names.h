// The stable names of the sysfs sensors, their kinds, and the rounding of
// the kernel's thousandths into a sample's hundredths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/sensor_sample.h"

namespace nembra {

// The station's own thermometer, then the kinds of sensor beside it in the
// order the station prefers them when no `Sensor` setting names one.
enum class SensorKind { station, temper, oneWire, hwmon, other };

// The kind a sample's name tells: "hid-...", "temper-...", "w1-...", "hwmon-...".
SensorKind sensorKindOf(std::string_view name);

// "thermometer", "TEMPer", "1-wire", "hwmon" or "sensor", for the journal's lines.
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

// "hwmon-coretemp-platform_coretemp.0-temp1": the chip's name, its device's
// path below /sys/devices (none for a chip without a device), the channel.
std::string hwmonSensorName(std::string_view chip, std::string_view devicePath, std::string_view channel);

}  // namespace nembra
