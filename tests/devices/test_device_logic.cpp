#include <gtest/gtest.h>

#include <vector>

#include "devices/device_pass.h"
#include "devices/device_text.h"
#include "devices/hid_backend.h"
#include "devices/known_devices.h"
#include "devices/relays/varkel/varkel_module.h"
#include "devices/report_descriptor.h"
#include "devices/thermometers/kelvin/kelvin_thermometer.h"

using namespace nembra;

TEST(KelvinThermometer, WorkedExamples) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::int32_t expected;
    };
    const Case cases[] = {
        {{0x27, 0x01}, 20},
        {{0x13, 0x01}, 0},
        {{0x11, 0x01}, -2},
        {{0xFF}, -20},
        {{0x27, 0x01, 0x00, 0x00, 0x55}, 20},  // bytes past the fourth fall off
        {{}, -275},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -276},  // wraps in 32 bits
        {{0x00, 0x00, 0x00, 0x80}, static_cast<std::int32_t>(0x80000000u - 275u)},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeKelvinReport(c.data.data(), c.data.size()), c.expected) << c.expected;
}

TEST(VarkelModule, ReportIdZeroThenTheMask) {
    EXPECT_EQ(encodeVarkelOutputs(0x00), (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_EQ(encodeVarkelOutputs(0x81), (std::vector<std::uint8_t>{0x00, 0x81}));
}

TEST(KnownDevices, EachKindIsFoundByItsIdsAlone) {
    struct Case {
        std::uint16_t vendorId, productId;
        DeviceRole role;
        std::string_view name, activeText;
    };
    const Case cases[] = {
        {0x0000, 0x0003, DeviceRole::thermometer, "thermometer", kSensorActive},
        {0x0207, 0x2010, DeviceRole::outputModule, "channel module", kModuleActive},
    };
    for (const auto& c : cases) {
        const DeviceKind* kind = findKind({"/dev/hidraw0", c.vendorId, c.productId, "any", 0, {}});
        ASSERT_NE(kind, nullptr) << c.name;
        EXPECT_EQ(kind->role, c.role) << c.name;
        EXPECT_EQ(kind->name, c.name);
        EXPECT_EQ(kind->activeText, c.activeText) << c.name;
    }
    // Ids swapped, or one of them off by one, are another device.
    const std::pair<std::uint16_t, std::uint16_t> others[] = {
        {0x0003, 0x0000}, {0x0000, 0x0004}, {0x0208, 0x2010}, {0x0207, 0x2011}, {0x046D, 0xC077}};
    for (const auto& [vendorId, productId] : others)
        EXPECT_EQ(findKind({"/dev/hidraw0", vendorId, productId, "", 0, {}}), nullptr)
            << std::hex << vendorId << ":" << productId;
}

TEST(KnownDevices, EveryRowCanDoWhatItsRoleNeeds) {
    for (const DeviceKind& kind : knownDevices()) {
        EXPECT_NE(kind.name, nullptr);
        EXPECT_FALSE(kind.activeText.empty()) << kind.name;
        if (kind.role == DeviceRole::thermometer) {
            EXPECT_NE(kind.decodeReport, nullptr) << kind.name;
        } else {
            EXPECT_NE(kind.encodeOutputs, nullptr) << kind.name;
        }
        EXPECT_EQ(findKind({"", kind.match.vendorId, kind.match.productId, "", 0, {}}), &kind)
            << kind.name << ": shadowed";
    }
}

TEST(DescribeDevice, ProductOrIdsThenSerial) {
    EXPECT_EQ(describeDevice(0x0000, 0x0003, "", ""), "VID=0000 PID=0003");
    EXPECT_EQ(describeDevice(0x0207, 0x2010, "", ""), "VID=0207 PID=2010");
    EXPECT_EQ(describeDevice(0xABCD, 0x0F0E, "", ""), "VID=ABCD PID=0F0E");
    EXPECT_EQ(describeDevice(0xABCD, 0x0F0E, "", "42"), "VID=ABCD PID=0F0E (Serial=42)");
    EXPECT_EQ(describeDevice(0, 3, "Термометр"_cp, "S-1"), std::string("Термометр (Serial=S-1)"_cp));
    EXPECT_EQ(describeDevice(0, 3, "USB Mouse", ""), "USB Mouse");
}

TEST(StatusTexts, AreWindows1251) {
    EXPECT_EQ(kSensorActive, "\xE4\xE0\xF2\xF7\xE8\xEA \xE0\xEA\xF2\xE8\xE2\xE5\xED");
    EXPECT_EQ(kRemovalPrefix.substr(0, 5), "\xF3\xE4\xE0\xEB\xE5");
}

TEST(PlanPass, VanishedLastFirstAndNewInListOrder) {
    struct Case {
        const char* what;
        std::vector<KnownDevice> known;
        std::vector<std::string> attached;
        std::vector<std::size_t> vanished, added;
    };
    const Case cases[] = {
        {"first pass", {}, {"a", "b"}, {}, {0, 1}},
        {"nothing changed", {{"a"}, {"b"}}, {"b", "a"}, {}, {}},
        {"two gone", {{"a"}, {"b"}, {"c"}}, {"b"}, {2, 0}, {}},
        {"one gone, one new", {{"a"}, {"b"}}, {"a", "c"}, {1}, {1}},
        {"lost node came back", {{"a", true}, {"b"}}, {"a", "b"}, {0}, {0}},
        {"listed twice", {}, {"a", "a"}, {}, {0}},
        {"all gone", {{"a"}, {"b"}}, {}, {1, 0}, {}},
        // The same node under a new instance: replugged between two passes,
        // never opened (so never lost), still a new device.
        {"replugged at the same node",
         {{HidDeviceInfo{"/dev/hidraw0", 0, 3, "0003:0000:0003.0001", 0, {}}.identity()}},
         {HidDeviceInfo{"/dev/hidraw0", 0, 3, "0003:0000:0003.0002", 0, {}}.identity()},
         {0},
         {0}},
    };
    for (const auto& c : cases) {
        const PassPlan plan = planPass(c.known, c.attached);
        EXPECT_EQ(plan.vanished, c.vanished) << c.what;
        EXPECT_EQ(plan.added, c.added) << c.what;
        EXPECT_EQ(plan.changed(), !c.vanished.empty() || !c.added.empty()) << c.what;
    }
}

TEST(ReportDescriptor, FindsReportIds) {
    // A vendor-defined device without report IDs: usage page, usage,
    // collection, logical min/max, size, count, input, end collection.
    const std::vector<std::uint8_t> plain = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26,
                                             0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0xC0};
    EXPECT_FALSE(usesNumberedReports(plain.data(), plain.size()));
    std::vector<std::uint8_t> numbered = plain;
    numbered.insert(numbered.begin() + 7, {0x85, 0x01});
    EXPECT_TRUE(usesNumberedReports(numbered.data(), numbered.size()));
    // 0x85 inside an item's data is no report ID.
    const std::vector<std::uint8_t> inData = {0x26, 0x85, 0x00, 0x75, 0x08};
    EXPECT_FALSE(usesNumberedReports(inData.data(), inData.size()));
    // A long item is skipped whole; a cut descriptor ends the scan.
    const std::vector<std::uint8_t> longItem = {0xFE, 0x02, 0x10, 0x85, 0x01, 0x85, 0x02};
    EXPECT_TRUE(usesNumberedReports(longItem.data(), longItem.size()));
    const std::vector<std::uint8_t> longOnly = {0xFE, 0x02, 0x10, 0x85, 0x01};
    EXPECT_FALSE(usesNumberedReports(longOnly.data(), longOnly.size()));
    const std::vector<std::uint8_t> cut = {0x27, 0xFF};
    EXPECT_FALSE(usesNumberedReports(cut.data(), cut.size()));
}
