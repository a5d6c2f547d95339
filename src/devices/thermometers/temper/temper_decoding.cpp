/*
 * Recognises TEMPer sticks by USB id and usage page, picks a firmware family from the name a stick
 * gives, and turns that family's answer bytes into hundredths of degrees and of percent.
 * findTemperFamily cleans the name through temperFirmwareName and takes the first matching prefix;
 * the family it returns then sets both how many reports to collect and how decodeTemperAnswer
 * reads them. The tables are constant and nothing here keeps state.
 */
#include "devices/thermometers/temper/temper_decoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nembra {

namespace {

constexpr TemperId kIds[] = {
    {0x0c45, 0x7401, "TEMPer"},    {0x0c45, 0x7402, "TEMPer humidity"}, {0x413d, 0x2107, "TEMPer V3"},
    {0x1a86, 0xe025, "TEMPer V3"}, {0x3553, 0xa001, "TEMPer V4"},
};

using enum TemperFormat;
using enum TemperLayout;

// The firmware names seen in the field, by prefix; the first match counts,
// so a longer prefix comes before a shorter one it starts with.
constexpr TemperFamily kFamilies[] = {
    // 0c45:7401
    {"TEMPerF1.2", signed256, oneReport, true, false},
    {"TEMPerF1.4", signed256, oneReport, true, false},
    {"TEMPer1F1.1", signed256, oneReport, true, false},
    {"TEMPer2_M12_V1.3", signed256, oneReport, true, true},
    {"TEMPer1F_V1.3", signed256, oneReport, false, true},
    // 0c45:7402: the chip decides the formula
    {"TEMPerHumiV1.", sht1x, oneReport, true, false},
    {"TEMPERHUM1V1.", si7005, oneReport, true, false},
    {"TEMPer1F_H1_V1.4", si7021, oneReport, true, false},
    {"TEMPer1F_H1V1.5F", sht20, oneReport, true, false},
    // 413d:2107, 1a86:e025, 3553:a001: the V3 and V4 firmware
    {"TEMPerGold", signed100, twoReports, true, true},
    {"TEMPerX_V3.", signed100, twoReports, true, true},
    {"TEMPer2_V3.", signed100, twoReports, true, true},
    {"TEMPerHUM_V3.", signed100, twoReports, true, true},
    {"TEMPer1F_V3.", signed100, twoReports, true, true},
    {"TEMPer2_V4.", signed100, twoReports, true, true},
    {"TEMPer1F_V4.", signed100, twoReports, true, true},
    {"TEMPerHUM_V4.", signed100, twoReports, true, true},
};

constexpr std::uint8_t kAnswerMark = 0x80;  // the first byte of every report of a reading
// The word a V3 or V4 stick puts in place of a sensor or value it lacks.
constexpr std::uint16_t kNoSensor = 0x4E20;

std::uint16_t word(std::span<const std::uint8_t> answer, std::size_t at) {
    // Big-endian: bytes 12 34 give 0x1234; hasShape has already checked the answer is long enough
    // for every offset read.
    return static_cast<std::uint16_t>(answer[at] << 8 | answer[at + 1]);
}

std::int32_t signedWord(std::span<const std::uint8_t> answer, std::size_t at) {
    // Taken as 16-bit two's complement, so FF 00 gives -256.
    return static_cast<std::int16_t>(word(answer, at));
}

// -0.125 gives -13: lround takes halves away from zero.
std::int32_t hundredths(double value) { return static_cast<std::int32_t>(std::lround(value * 100)); }

// Relative humidity past the ends of the scale is the formula's overshoot.
std::int32_t clampPercent(std::int32_t centiPercent) { return std::clamp(centiPercent, 0, 10000); }

// Rounds to the nearest, halves away from zero, like the formulas' lround.
std::int32_t divideRounded(std::int32_t value, std::int32_t by) {
    // Integer counterpart of lround for the signed256 division: 640/256 = 2.5 gives 3, and -640
    // gives -3.
    return value >= 0 ? (2 * value + by) / (2 * by) : -((-2 * value + by) / (2 * by));
}

std::int32_t chipCelsius(TemperFormat format, std::uint16_t raw) {
    switch (format) {
        // Raw is hundredths above -39.70: 6470 gives 2500, 25.00 °C.
        case sht1x: return raw - 3970;
        case si7021: return hundredths(raw * 175.72 / 65536 - 46.85);
        // raw is promoted to int before the shift, so a large raw is not cut to 16 bits.
        case sht20: return hundredths(-46.85 + 175.72 * (raw << 2) / 65536);
        // Raw 2400 gives 75 - 50 = 25 °C, 2500.
        case si7005: return hundredths(raw / 32.0 - 50);
        // No family in the table gets here: signed256 returns before calling, and the signed100
        // families use twoReports.
        default: return 0;
    }
}

std::int32_t chipPercent(TemperFormat format, std::uint16_t raw) {
    switch (format) {
        // Raw 1000 gives -2.0468 + 36.7 - 1.5955 = 33.06 %, 3306.
        case sht1x: return clampPercent(hundredths(-2.0468 + 0.0367 * raw - 1.5955e-6 * raw * raw));
        case si7021: return clampPercent(hundredths(raw * 125.0 / 65536 - 6));
        case sht20: return clampPercent(hundredths(-6 + 125.0 * (raw << 4) / 65536));
        // Raw 800 gives 50 - 24 = 26 %, 2600.
        case si7005: return clampPercent(hundredths(raw / 16.0 - 24));
        default: return 0;
    }
}

// signed256 follows the internal and probe flags; the chip formats ignore them and always give an
// internal temperature at 2–3 with humidity at 4–5.
TemperReading decodeOneReport(const TemperFamily& family, std::span<const std::uint8_t> answer) {
    TemperReading reading;
    if (family.format == signed256) {
        // Bytes 19 80 are 6528; 6528·100/256 = 2550, 25.50 °C.
        if (family.internal) reading.internal = TemperValues{divideRounded(signedWord(answer, 2) * 100, 256), {}};
        if (family.probe) reading.probe = TemperValues{divideRounded(signedWord(answer, 4) * 100, 256), {}};
        return reading;
    }
    reading.internal =
        TemperValues{chipCelsius(family.format, word(answer, 2)), chipPercent(family.format, word(answer, 4))};
    return reading;
}

// One sensor of the V3 layout: temperature at `at`, humidity after it.
std::optional<TemperValues> decodeV3Sensor(std::span<const std::uint8_t> answer, std::size_t at) {
    // A missing temperature drops the sensor; a missing humidity keeps the temperature alone.
    if (word(answer, at) == kNoSensor) return std::nullopt;
    // signed100 words are already hundredths: 09 C4 is 2500, 25.00 °C.
    TemperValues values{signedWord(answer, at), {}};
    if (word(answer, at + 2) != kNoSensor) values.centiPercent = clampPercent(signedWord(answer, at + 2));
    return values;
}

bool hasShape(const TemperFamily& family, std::span<const std::uint8_t> answer) {
    if (family.layout == oneReport) return answer.size() >= 8 && answer[0] == kAnswerMark;
    // The mark must be at bytes 0 and 1 of the first report and at byte 0 of the second, which is
    // byte 8.
    return answer.size() >= 16 && answer[0] == kAnswerMark && answer[1] == kAnswerMark && answer[8] == kAnswerMark;
}

}  // namespace

std::span<const TemperId> temperIds() { return kIds; }

bool isTemperSensorInterface(const HidDeviceInfo& info) {
    if (info.usagePage != kTemperUsagePage) return false;
    // A matching id on any other usage page, such as the keyboard interface, is refused.
    return std::any_of(std::begin(kIds), std::end(kIds), [&](const TemperId& id) {
        return id.vendorId == info.vendorId && id.productId == info.productId;
    });
}

std::string temperFirmwareName(std::span<const std::uint8_t> raw) {
    std::size_t end = raw.size();
    while (end > 0 && (raw[end - 1] == 0 || raw[end - 1] == ' ')) --end;
    std::string name(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(end));
    // Bytes from 0x80 up fail this test whether char is signed or not.
    const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return printable ? name : std::string();
}

const TemperFamily* findTemperFamily(std::span<const std::uint8_t> rawName) {
    const std::string name = temperFirmwareName(rawName);
    if (name.empty()) return nullptr;
    for (const TemperFamily& family : kFamilies)
        if (name.starts_with(family.firmwarePrefix)) return &family;
    return nullptr;
}

std::size_t temperAnswerReports(const TemperFamily& family) { return family.layout == twoReports ? 2 : 1; }

std::optional<TemperReading> decodeTemperAnswer(const TemperFamily& family, std::span<const std::uint8_t> answer) {
    if (!hasShape(family, answer)) return std::nullopt;
    if (family.layout == oneReport) return decodeOneReport(family, answer);
    // The second report's data starts at 8, so the probe sits at 10.
    return TemperReading{decodeV3Sensor(answer, 2), decodeV3Sensor(answer, 10)};
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", unsigned(byte));
        if (!text.empty()) text += ' ';
        text += two;
    }
    return text;
}

}  // namespace nembra
