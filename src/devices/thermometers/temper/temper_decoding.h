// TEMPer sticks: which USB ids are TEMPers, which firmware family a stick
// runs (by the name it gives), and what its answer to the read command says.
// Plain decoding, no I/O: the conversation is in temper_stick.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/hid_backend.h"

namespace nembra {

// A USB id that TEMPer sticks use.
struct TemperId {
    std::uint16_t vendorId;
    std::uint16_t productId;
    const char* name;  // "TEMPer V3"
};

std::span<const TemperId> temperIds();

// The usage page of the sticks' sensor interface; their other interface is
// a keyboard that types readings.
inline constexpr std::uint16_t kTemperUsagePage = 0xFF00;

// True for the sensor interface of a TEMPer: one of the ids, on the vendor
// usage page. Never by interface number, which is unknown on some buses.
bool isTemperSensorInterface(const HidDeviceInfo& info);

// How a family turns its raw values into hundredths.
enum class TemperFormat {
    signed256,  // signed big-endian ÷ 256
    sht1x,      // T = −39.7 + 0.01·raw; RH linear-quadratic (12 bits)
    si7021,     // T = raw·175.72/65536 − 46.85; RH = raw·125/65536 − 6
    sht20,      // as Si7021 with raw≪2 for T, raw≪4 for RH
    si7005,     // T = raw/32 − 50; RH = raw/16 − 24
    signed100,  // signed big-endian ÷ 100, 0x4E20 for no sensor (the V3/V4 firmware)
};

// Where a family's values are in its answer.
enum class TemperLayout {
    oneReport,   // 8 bytes: first sensor at 2–3, second value (probe or RH) at 4–5
    twoReports,  // 16 bytes: internal T 2–3, RH 4–5; probe T 10–11, RH 12–13
};

struct TemperFamily {
    std::string_view firmwarePrefix;  // what the firmware name starts with
    TemperFormat format;
    TemperLayout layout;
    bool internal;  // oneReport: a sensor at 2–3
    bool probe;     // oneReport: a probe at 4–5 (else 4–5 is humidity for the chip formats)
};

// The firmware name as text: trailing NULs and spaces dropped. Empty when
// it holds anything but printable ASCII before the padding.
std::string temperFirmwareName(std::span<const std::uint8_t> raw);

// The family of a firmware name (raw, as the stick gave it); nullptr when it
// is none the station knows: such a stick never gives a reading.
const TemperFamily* findTemperFamily(std::span<const std::uint8_t> rawName);

// The values of one sensor, in hundredths.
struct TemperValues {
    std::optional<std::int32_t> centiCelsius;
    std::optional<std::int32_t> centiPercent;  // 0..10000

    bool operator==(const TemperValues&) const = default;
};

struct TemperReading {
    std::optional<TemperValues> internal;  // none: the stick has no such sensor or it reports none
    std::optional<TemperValues> probe;

    bool operator==(const TemperReading&) const = default;
};

// How many input reports a family answers the read command with.
std::size_t temperAnswerReports(const TemperFamily& family);

// What an answer (the data bytes of its reports, one after the other) says;
// nothing when its shape is not the family's (a short answer, another
// layout's header bytes).
std::optional<TemperReading> decodeTemperAnswer(const TemperFamily& family, std::span<const std::uint8_t> answer);

// "80 80 08 5F": bytes in upper-case hex, space-separated.
std::string hexBytes(std::span<const std::uint8_t> bytes);

}  // namespace nembra
