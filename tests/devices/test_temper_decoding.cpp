// TEMPer decoding without a device: firmware names to families, answers to
// hundredths, the sensor interface by usage page, and the sticks' names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/thermometers/temper/temper_decoding.h"
#include "devices/thermometers/temper/temper_sensors.h"

using namespace nembra;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A firmware name as the 16 bytes a stick gives, padded with `pad`.
Bytes firmware(const std::string& name, char pad = '\0') {
    // Resizing pads to exactly 16 bytes with the pad byte and cuts anything longer. An empty name
    // therefore gives 16 pad bytes, which the unknown-name test relies on.
    Bytes raw(name.begin(), name.end());
    raw.resize(16, static_cast<std::uint8_t>(pad));
    return raw;
}

// The first value is the temperature in hundredths of a degree. The second is humidity in
// hundredths of a percent, or nullopt for a sensor without it.
TemperValues celsius(std::int32_t centi) { return {centi, std::nullopt}; }
TemperValues withHumidity(std::int32_t centi, std::int32_t centiPercent) { return {centi, centiPercent}; }

// For each case, the name picks the family, and that family must decode the raw answer into the
// expected internal and probe values.
TEST(TemperDecoding, EachFamilyReadsItsAnswer) {
    struct Case {
        const char* what;
        Bytes name;
        Bytes answer;
        TemperReading expected;
    };
    // Worked numbers: 0x085F is 2143 and 0x078B is 1931, taken directly as hundredths. In the
    // first 7401 case, 0x1234 is 4660, and 4660/256 is 18.20, so the result is 1820. In the signed
    // case, 0xFB80 is -1152, and -1152/256 is -4.5, so the result is -450.
    const Case cases[] = {
        {"V3, internal and probe (the field example)",
         firmware("TEMPer2_V3.7"),
         {0x80, 0x80, 0x08, 0x5F, 0x4E, 0x20, 0x00, 0x00, 0x80, 0x01, 0x07, 0x8B, 0x4E, 0x20, 0x00, 0x00},
         {celsius(2143), celsius(1931)}},
        {"V3 humidity, no probe",
         firmware("TEMPerHUM_V3.9"),
         {0x80, 0x80, 0x09, 0xC4, 0x11, 0x94, 0x00, 0x00, 0x80, 0x01, 0x4E, 0x20, 0x4E, 0x20, 0x00, 0x00},
         {withHumidity(2500, 4500), std::nullopt}},
        {"V4 with a NUL-padded name, a probe below zero and no internal sensor",
         firmware("TEMPer1F_V4.1"),
         {0x80, 0x80, 0x4E, 0x20, 0x4E, 0x20, 0x00, 0x00, 0x80, 0x01, 0xFF, 0x38, 0x4E, 0x20, 0x00, 0x00},
         {std::nullopt, celsius(-200)}},
        {"V4 name that is only the model, NUL-padded",
         firmware("TEMPerGold"),
         {0x80, 0x80, 0xF8, 0x30, 0x4E, 0x20, 0x00, 0x00, 0x80, 0x01, 0x4E, 0x20, 0x4E, 0x20, 0x00, 0x00},
         {celsius(-2000), std::nullopt}},
        {"7401, ÷256 rounded to hundredths",
         firmware("TEMPerF1.4", ' '),
         {0x80, 0x02, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00},
         {celsius(1820), std::nullopt}},
        {"7401, negative is signed",
         firmware("TEMPerF1.2"),
         {0x80, 0x02, 0xFB, 0x80, 0x00, 0x00, 0x00, 0x00},
         {celsius(-450), std::nullopt}},
        {"7401 TEMPer2: internal and probe",
         firmware("TEMPer2_M12_V1.3"),
         {0x80, 0x04, 0x1A, 0x00, 0xFE, 0x40, 0x00, 0x00},
         {celsius(2600), celsius(-175)}},
        {"7401 TEMPer1F_V1.3: the probe at 4-5",
         firmware("TEMPer1F_V1.3"),
         {0x80, 0x04, 0x00, 0x00, 0x16, 0x80, 0x00, 0x00},
         {std::nullopt, celsius(2250)}},
        {"7402 SHT1x",
         firmware("TEMPerHumiV1.1"),
         {0x80, 0x04, 0x18, 0x6A, 0x05, 0xDC, 0x00, 0x00},  // 6250, 1500
         {withHumidity(2280, 4941), std::nullopt}},
        {"7402 Si7021",
         firmware("TEMPer1F_H1_V1.4"),
         {0x80, 0x04, 0x6A, 0x00, 0x80, 0x00, 0x00, 0x00},
         {withHumidity(2591, 5650), std::nullopt}},
        {"7402 SHT20: the raw values shifted up",
         firmware("TEMPer1F_H1V1.5F"),
         {0x80, 0x04, 0x1A, 0x80, 0x08, 0x00, 0x00, 0x00},
         {withHumidity(2591, 5650), std::nullopt}},
        {"7402 Si7005",
         firmware("TEMPERHUM1V1.3"),
         {0x80, 0x04, 0x09, 0x60, 0x04, 0xB0, 0x00, 0x00},  // 2400, 1200
         {withHumidity(2500, 5100), std::nullopt}},
        {"humidity past the scale is held to 100 %",
         firmware("TEMPer1F_H1_V1.4"),
         {0x80, 0x04, 0x6A, 0x00, 0xFF, 0xFF, 0x00, 0x00},
         {withHumidity(2591, 10000), std::nullopt}},
    };
    // The ASSERT stops at a missing family, so *family is never null. The streamed description
    // names the case that failed.
    for (const auto& c : cases) {
        const TemperFamily* family = findTemperFamily(c.name);
        ASSERT_NE(family, nullptr) << c.what;
        EXPECT_EQ(decodeTemperAnswer(*family, c.answer), c.expected) << c.what;
    }
}

// Each answer has the wrong length, or holds something other than reading reports where they
// belong. The decoder must give nullopt rather than decode part of it.
TEST(TemperDecoding, AnAnswerOfAnotherShapeGivesNoReading) {
    const Bytes v3 = {0x80, 0x80, 0x08, 0x5F, 0x4E, 0x20, 0x00, 0x00, 0x80, 0x01, 0x07, 0x8B, 0x4E, 0x20, 0x00, 0x00};
    struct Case {
        const char* what;
        const char* firmwareName;
        Bytes answer;
    };
    const Case cases[] = {
        {"V3 with its second report missing", "TEMPerGold_V3.1", Bytes(v3.begin(), v3.begin() + 8)},
        {"V3 given a one-report answer twice",
         "TEMPerX_V3.3",
         {0x80, 0x04, 0x08, 0x5F, 0, 0, 0, 0, 0x80, 0x04, 0x08, 0x5F, 0, 0, 0, 0}},
        {"V3 whose second report is not a reading",
         "TEMPer2_V3.9",
         {0x80, 0x80, 0x08, 0x5F, 0x4E, 0x20, 0, 0, 'T', 'E', 'M', 'P', 'e', 'r', '2', '_'}},
        {"7401 given its firmware name", "TEMPerF1.4", {'T', 'E', 'M', 'P', 'e', 'r', 'F', '1'}},
        {"7401 short", "TEMPerF1.4", {0x80, 0x02, 0x12, 0x34, 0x00, 0x00}},
        {"nothing", "TEMPerHumiV1.0", {}},
    };
    for (const auto& c : cases) {
        const TemperFamily* family = findTemperFamily(firmware(c.firmwareName));
        ASSERT_NE(family, nullptr) << c.what;
        EXPECT_EQ(decodeTemperAnswer(*family, c.answer), std::nullopt) << c.what;
    }
}

// None of these byte strings may map to a family, including a fully padded name and an empty
// vector.
TEST(TemperDecoding, AFirmwareNameNoFamilyClaimsIsUnknown) {
    const Bytes cases[] = {
        firmware("TEMPerX232"),         // a serial-port stick, another protocol
        firmware("TEMPer3_V9.1"),       // a firmware not seen yet
        firmware("TEMPerF1"),           // half a name
        firmware(""),                   // all padding
        firmware("TEMPerGold\x01_V3"),  // garbage inside the name
        {},
    };
    // hexBytes prints the raw bytes, so a failure still shows names with unprintable bytes in
    // them.
    for (const auto& name : cases) EXPECT_EQ(findTemperFamily(name), nullptr) << hexBytes(name);
}

// Trailing NUL or space padding is removed, while a space inside the name ("V3.1 NEW") is kept. A
// name holding a byte such as 0xFF gives an empty string.
TEST(TemperDecoding, FirmwareNamesLoseOnlyTheirPadding) {
    EXPECT_EQ(temperFirmwareName(firmware("TEMPerGold")), "TEMPerGold");
    EXPECT_EQ(temperFirmwareName(firmware("TEMPerF1.4", ' ')), "TEMPerF1.4");
    EXPECT_EQ(temperFirmwareName(firmware("TEMPerX_V3.1 NEW")), "TEMPerX_V3.1 NEW");
    EXPECT_EQ(temperFirmwareName(Bytes{'T', 0xFF, 'E'}), "");
    // hexBytes writes each byte as two uppercase hex digits, separated by single spaces.
    EXPECT_EQ(hexBytes(Bytes{0x80, 0x01, 0x4E, 0x20}), "80 01 4E 20");
}

// A listed vendor and product id counts only together with usage page 0xFF00. The same ids on page
// 0x0001 (the keyboard), page 0, or another id pair on 0xFF00 are all refused.
TEST(TemperDevices, TheSensorInterfaceIsChosenByIdAndUsagePage) {
    struct Case {
        const char* what;
        HidDeviceInfo info;
        bool expected;
    };
    const Case cases[] = {
        {"V3 sensor interface", {"/dev/hidraw1", 0x413d, 0x2107, {}, 0xFF00, "1-1"}, true},
        {"V4 sensor interface", {"/dev/hidraw1", 0x3553, 0xa001, {}, 0xFF00, "1-1"}, true},
        {"7401 sensor interface", {"/dev/hidraw1", 0x0c45, 0x7401, {}, 0xFF00, "1-1"}, true},
        {"the same stick's keyboard", {"/dev/hidraw0", 0x413d, 0x2107, {}, 0x0001, "1-1"}, false},
        {"usage page unknown", {"/dev/hidraw1", 0x1a86, 0xe025, {}, 0, "1-1"}, false},
        {"another vendor interface", {"/dev/hidraw2", 0x16c0, 0x05df, {}, 0xFF00, "1-2"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTemperSensorInterface(c.info), c.expected) << c.what;
}

// The name is "temper-" followed by the port path, with ':' turned into '-' and dots and dashes
// kept. Without a port, the device path is used instead: "/dev/hidraw3" becomes "dev-hidraw3".
// With neither a port nor a path, the name is "temper-unknown".
TEST(TemperDevices, SticksAreNamedByTheirPortMadeSafe) {
    struct Case {
        std::string path, portPath, expected;
    };
    const Case cases[] = {
        {"/dev/hidraw3", "1-1.2", "temper-1-1.2"},
        {"/dev/hidraw3", "usb-0000:00:14.0-1.2", "temper-usb-0000-00-14.0-1.2"},
        {"/dev/hidraw3", "", "temper-dev-hidraw3"},
        {"", "", "temper-unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemperSensors::stickName({c.path, 0x413d, 0x2107, {}, 0xFF00, c.portPath}), c.expected) << c.portPath;
}

}  // namespace
