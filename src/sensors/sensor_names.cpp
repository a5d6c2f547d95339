/*
 * Classifies sensor names by prefix, gives each kind its word for the journal, and builds and
 * checks the names of 1-wire and hwmon sensors. Names built here start with "w1-" or "hwmon-", so
 * sensorKindOf later recognises their kind from that prefix.
 */
#include "sensors/sensor_names.h"

#include <array>

namespace nembra {

namespace {

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The families of the kernel's w1_therm driver.
constexpr std::array<std::string_view, 5> kThermometerFamilies{"10", "22", "28", "3b", "42"};

}  // namespace

SensorKind sensorKindOf(std::string_view name) {
    // Prefixes are tested in order; a name matching none is other.
    if (startsWith(name, "hid-")) return SensorKind::station;
    if (startsWith(name, "temper-")) return SensorKind::temper;
    if (startsWith(name, "w1-")) return SensorKind::oneWire;
    if (startsWith(name, "hwmon-")) return SensorKind::hwmon;
    return SensorKind::other;
}

std::string_view sensorKindText(SensorKind kind) {
    switch (kind) {
        case SensorKind::station: return "thermometer";
        case SensorKind::temper: return "TEMPer";
        case SensorKind::oneWire: return "1-wire";
        case SensorKind::hwmon: return "hwmon";
        // other falls through to the generic word.
        case SensorKind::other: break;
    }
    return "sensor";
}

bool isW1ThermometerId(std::string_view romId) {
    // 15 characters: two family characters, a dash, and twelve serial characters.
    if (romId.size() != 15 || romId[2] != '-') return false;
    bool known = false;
    // Matching is case-sensitive against the lowercase list, so "3B-..." is refused.
    for (std::string_view family : kThermometerFamilies) known = known || startsWith(romId, family);
    if (!known) return false;
    // Checking starts at index 3; the family characters only need to match the list.
    for (char c : romId.substr(3))
        if (!isHexDigit(c)) return false;
    return true;
}

std::string w1SensorName(std::string_view romId) { return "w1-" + std::string(romId); }

std::string hwmonSensorName(std::string_view chip, std::string_view devicePath, std::string_view channel) {
    std::string name = "hwmon-" + safeNamePart(chip);
    // A chip without a device gets no middle part, as in "hwmon-chip-temp1".
    if (!devicePath.empty()) name += "-" + safeNamePart(devicePath);
    return name + "-" + std::string(channel);
}

}  // namespace nembra
