// The texts the station shows for USB devices: a device's description and
// the status texts of the thermometer and the channel module (the kinds in
// known_devices.h name theirs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/cp1251.h"

namespace nembra {

inline constexpr std::string_view kSensorActive = "датчик активен"_cp;
inline constexpr std::string_view kModuleActive = "Varkel активен"_cp;
inline constexpr std::string_view kArrivalPrefix = "включен HID: "_cp;
inline constexpr std::string_view kRemovalPrefix = "удален HID: "_cp;
inline constexpr std::string_view kBalloonPrefix = "Удалено HID: "_cp;
inline constexpr std::string_view kBalloonTitle = "Kalvora, Dunmere Inc."_cp;

// The product string when there is one, otherwise "VID=xxxx PID=xxxx" in
// upper-case hex; then " (Serial=...)" when the serial number is not empty.
// Strings in Windows-1251.
std::string describeDevice(std::uint16_t vendorId, std::uint16_t productId, std::string_view product,
                           std::string_view serial);

// The stable name of the station's own thermometer as a sensor: its USB id
// and serial number ("hid-0000-0003-A1B2"), or where it has none, the USB
// port it is plugged into ("hid-0000-0003-1-1.2").
std::string ownThermometerName(std::uint16_t vendorId, std::uint16_t productId, std::string_view serial,
                               std::string_view portPath);

}  // namespace nembra
