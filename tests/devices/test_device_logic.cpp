/*
 * Unit tests of the pure device functions, each checked against a table of inputs and expected
 * results. They cover the thermometer report decoder, the output encoders of the module and of
 * each relay board kind, relay counts from product strings, relay state reports, switch plans and
 * board choice. They also cover the known-devices table, device descriptions, thermometer names,
 * the pass planner that compares known with attached devices, and the scan of HID report
 * descriptors. Each test loops over its cases and tags each failure, so the tables state what a
 * change must keep.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "devices/device_pass.h"
#include "devices/device_text.h"
#include "devices/hid_backend.h"
#include "devices/known_devices.h"
#include "devices/output_choice.h"
#include "devices/relays/byte_board/byte_relay_board.h"
#include "devices/relays/checksum_board/checksum_relay_board.h"
#include "devices/relays/feature_board/feature_relay_board.h"
#include "devices/relays/varkel/varkel_module.h"
#include "devices/report_descriptor.h"
#include "devices/thermometers/kelvin/kelvin_thermometer.h"

using namespace nembra;

TEST(KelvinThermometer, WorkedExamples) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::int32_t expected;
    };
    // The results fit reading up to four bytes little-endian and subtracting 275: 27 01 is 0x127,
    // or 295, giving 20; a lone FF is 255, giving -20; no bytes at all give -275.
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
    // The expected value is streamed on failure since the cases have no names; the last two cases
    // show the 32-bit value wraps: FF FF FF FF less 275 gives -276.
    for (const auto& c : cases) EXPECT_EQ(decodeKelvinReport(c.data.data(), c.data.size()), c.expected) << c.expected;
}

TEST(VarkelModule, ReportIdZeroThenTheMask) {
    // The module's report is report ID 0 followed by the output mask as it is, one bit per output.
    EXPECT_EQ(encodeVarkelOutputs(0x00), (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_EQ(encodeVarkelOutputs(0x81), (std::vector<std::uint8_t>{0x00, 0x81}));
}

TEST(RelayBoards, EachKindsSwitchReports) {
    using Encoder = std::vector<std::uint8_t> (*)(int, bool);
    struct Case {
        const char* what;
        Encoder encode;
        int relay;
        bool on;
        std::vector<std::uint8_t> report;
    };
    // Feature boards send nine bytes: ID 0, FF to switch on or FD to switch off, the relay number,
    // then six zeros. Byte boards send F0 plus the relay to switch on and the bare number to
    // switch off, so relay 8 on is F8. Checksum boards send A0, the relay, 1 or 0, then the low
    // byte of those three summed: A0+5F+01 is 0x100, so 00.
    const Case cases[] = {
        {"feature, on", encodeFeatureRelaySwitch, 1, true, {0x00, 0xFF, 0x01, 0, 0, 0, 0, 0, 0}},
        {"feature, off", encodeFeatureRelaySwitch, 8, false, {0x00, 0xFD, 0x08, 0, 0, 0, 0, 0, 0}},
        {"byte, on", encodeByteRelaySwitch, 1, true, {0x00, 0xF1}},
        {"byte, on 8", encodeByteRelaySwitch, 8, true, {0x00, 0xF8}},
        {"byte, off", encodeByteRelaySwitch, 3, false, {0x00, 0x03}},
        {"checksum, on", encodeChecksumRelaySwitch, 1, true, {0x00, 0xA0, 0x01, 0x01, 0xA2}},
        {"checksum, off", encodeChecksumRelaySwitch, 2, false, {0x00, 0xA0, 0x02, 0x00, 0xA2}},
        {"checksum, sum wraps", encodeChecksumRelaySwitch, 0x5F, true, {0x00, 0xA0, 0x5F, 0x01, 0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.encode(c.relay, c.on), c.report) << c.what;
}

TEST(RelayBoards, TheFeatureBoardsCountFromTheProductString) {
    // Only the exact text USBRelay followed by 1, 2, 4 or 8 gives that count; anything else, lower
    // case included, gives eight.
    const std::pair<std::u16string_view, int> cases[] = {
        {u"USBRelay1", 1},
        {u"USBRelay2", 2},
        {u"USBRelay4", 4},
        {u"USBRelay8", 8},
        // Anything else may be any board: all eight, which a smaller one ignores.
        {u"", 8},
        {u"USBRelay", 8},
        {u"USBRelay0", 8},
        {u"USBRelay9", 8},
        {u"USBRelay16", 8},
        {u"usbrelay2", 8}};
    for (const auto& [product, count] : cases)
        EXPECT_EQ(featureRelayCount(product), count) << std::string(product.begin(), product.end());
    // These two kinds read no count from the product string: even USBRelay2 gives eight.
    EXPECT_EQ(byteRelayCount(u"USBRelay2"), 8);
    EXPECT_EQ(checksumRelayCount(u""), 8);
}

TEST(RelayBoards, TheFeatureBoardsStateReport) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;  // after the report ID
        std::optional<std::string> id;   // nothing: no state
        std::uint8_t relays;
    };
    // The data is the state report without its ID: five id bytes, two bytes that are ignored, then
    // the relay mask. Trailing zeros are cut from the id, a byte such as 01 or FF is written as
    // \x01 or \xFF, and fewer than eight bytes give no state.
    const Case cases[] = {
        {"id and relays", {'Q', 'W', 'E', 'R', 'T', 0x00, 0x00, 0x81}, "QWERT", 0x81},
        {"bytes 5 and 6 are not the state", {'A', 'B', 'C', 'D', 'E', 0xFF, 0xFF, 0x00}, "ABCDE", 0x00},
        {"a short id", {'A', 'B', 0, 0, 0, 0, 0, 0x02}, "AB", 0x02},
        {"odd bytes escaped", {'A', 0x01, 0xFF, 'B', 'C', 0, 0, 0x04}, "A\\x01\\xFFBC", 0x04},
        {"too short", {'A', 'B', 'C', 'D', 'E', 0, 0}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto state = decodeFeatureRelayState(c.data.data(), c.data.size());
        // ASSERT ends the test on a mismatch, so *c.id below is never read from an empty optional.
        ASSERT_EQ(state.has_value(), c.id.has_value()) << c.what;
        if (!state) continue;
        EXPECT_EQ(state->boardId, *c.id) << c.what;
        EXPECT_EQ(state->relays, c.relays) << c.what;
    }
}

TEST(RelayBoards, OnlyTheChangedRelaysOrAllWhenUnknown) {
    using Switches = std::vector<std::pair<int, bool>>;
    struct Case {
        const char* what;
        std::optional<std::uint8_t> current;
        std::uint8_t wanted;
        int relays;
        Switches expected;
    };
    // Bit i of the mask is relay i+1. With the current state unknown, every relay of the board is
    // set to its wanted bit. Otherwise only the bits that differ are switched: 05 to 06 turns
    // relay 1 off and relay 2 on. Bits beyond the relay count are never switched, so F1 on a
    // four-relay board changes nothing.
    const Case cases[] = {
        {"unknown: every relay", std::nullopt, 0x05, 4, {{1, true}, {2, false}, {3, true}, {4, false}}},
        {"nothing changed", 0x05, 0x05, 4, {}},
        {"two changed", 0x05, 0x06, 4, {{1, false}, {2, true}}},
        {"channels the board lacks are ignored", 0x01, 0xF1, 4, {}},
        {"relay 8", 0x00, 0x80, 8, {{8, true}}},
        {"one relay, unknown", std::nullopt, 0xFE, 1, {{1, false}}},
    };
    for (const auto& c : cases) {
        Switches got;
        for (const RelaySwitch& s : planRelaySwitches(c.current, c.wanted, c.relays)) got.emplace_back(s.relay, s.on);
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // The text starts from relay 1, one digit a relay: 05 on four relays is 1010. The mask keeps
    // the low count bits, so two relays give 03.
    EXPECT_EQ(relayStateText(0x05, 4), "1010");
    EXPECT_EQ(relayStateText(0x80, 8), "00000001");
    EXPECT_EQ(relayBoardMask(2), 0x03);
    EXPECT_EQ(relayBoardMask(8), 0xFF);
}

TEST(RelayBoards, WhichBoardDrivesTheOutputs) {
    using Ids = std::vector<std::string>;
    struct Case {
        const char* what;
        Ids ids;
        std::string wanted;
        std::optional<std::size_t> chosen;
    };
    // An empty wanted id takes the first board, even one whose own id is empty; a wanted id takes
    // only the board whose id is exactly equal, and with no such board none is chosen.
    const Case cases[] = {
        {"none attached", {}, "", std::nullopt},
        {"the first found", {"", "BBBBB"}, "", 0},
        {"the one named", {"AAAAA", "BBBBB"}, "BBBBB", 1},
        {"a named board that is not attached: none", {"AAAAA", ""}, "CCCCC", std::nullopt},
        {"ids are compared exactly", {"AAAAA"}, "aaaaa", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseRelayBoard(c.ids, c.wanted), c.chosen) << c.what;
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
        {0x16C0, 0x05DF, DeviceRole::relayBoard, "relay board", ""},
        {0x0519, 0x2018, DeviceRole::relayBoard, "relay board", ""},
        {0x5131, 0x2007, DeviceRole::relayBoard, "relay board", ""},
    };
    for (const auto& c : cases) {
        // Only the row's ids carry over from the case; the other fields differ between this call
        // and the ones below, and the result must not depend on them.
        const DeviceKind* kind = findKind({"/dev/hidraw0", c.vendorId, c.productId, "any", 0, {}});
        ASSERT_NE(kind, nullptr) << c.name;
        EXPECT_EQ(kind->role, c.role) << c.name;
        EXPECT_EQ(kind->name, c.name);
        EXPECT_EQ(kind->activeText, c.activeText) << c.name;
    }
    // Ids swapped, or one of them off by one, are another device.
    const std::pair<std::uint16_t, std::uint16_t> others[] = {
        {0x0003, 0x0000}, {0x0000, 0x0004}, {0x0208, 0x2010}, {0x0207, 0x2011}, {0x046D, 0xC077}};
    // Swapped ids, or either id one off, find no row, so a match needs the exact pair.
    for (const auto& [vendorId, productId] : others)
        EXPECT_EQ(findKind({"/dev/hidraw0", vendorId, productId, "", 0, {}}), nullptr)
            << std::hex << vendorId << ":" << productId;
}

TEST(KnownDevices, EveryRowCanDoWhatItsRoleNeeds) {
    for (const DeviceKind& kind : knownDevices()) {
        EXPECT_NE(kind.name, nullptr);
        // A relay board has no status text of its own: the pages stay the module's.
        EXPECT_EQ(kind.activeText.empty(), kind.role == DeviceRole::relayBoard) << kind.name;
        // Each role needs the function it is used through: a report decoder for a thermometer, an
        // output encoder for a module, and a switch encoder and relay count for a relay board.
        switch (kind.role) {
            case DeviceRole::thermometer: EXPECT_NE(kind.decodeReport, nullptr) << kind.name; break;
            case DeviceRole::outputModule: EXPECT_NE(kind.encodeOutputs, nullptr) << kind.name; break;
            case DeviceRole::relayBoard:
                // ASSERT here because kind.relays is dereferenced on the next lines.
                ASSERT_NE(kind.relays, nullptr) << kind.name;
                EXPECT_NE(kind.relays->encodeSwitch, nullptr);
                EXPECT_NE(kind.relays->relayCount, nullptr);
                // A board read back names the report size its decoder needs.
                if (kind.relays->decodeState) {
                    EXPECT_GT(kind.relays->stateReportSize, 1u);
                }
                break;
        }
        // A lookup of a row's own ids must return that very row, so no earlier row with the same
        // pair hides it.
        EXPECT_EQ(findKind({"", kind.match.vendorId, kind.match.productId, "", 0, {}}), &kind)
            << kind.name << ": shadowed";
    }
}

TEST(DescribeDevice, ProductOrIdsThenSerial) {
    // Without a product string, each id is shown as four upper-case hex digits; a serial, when
    // there is one, follows the product or the ids in brackets.
    EXPECT_EQ(describeDevice(0x0000, 0x0003, "", ""), "VID=0000 PID=0003");
    EXPECT_EQ(describeDevice(0x0207, 0x2010, "", ""), "VID=0207 PID=2010");
    EXPECT_EQ(describeDevice(0xABCD, 0x0F0E, "", ""), "VID=ABCD PID=0F0E");
    EXPECT_EQ(describeDevice(0xABCD, 0x0F0E, "", "42"), "VID=ABCD PID=0F0E (Serial=42)");
    EXPECT_EQ(describeDevice(0, 3, "Термометр"_cp, "S-1"), std::string("Термометр (Serial=S-1)"_cp));
    EXPECT_EQ(describeDevice(0, 3, "USB Mouse", ""), "USB Mouse");
}

// A name that stays the same across replugs, fit for a settings key.
TEST(OwnThermometerName, SerialThenPortThenIdsAlone) {
    // The name is hid-, both ids in lower-case hex, then the serial, or without a serial the port
    // path, or nothing.
    EXPECT_EQ(ownThermometerName(0x0000, 0x0003, "A1B2", "1-1.2"), "hid-0000-0003-A1B2");
    EXPECT_EQ(ownThermometerName(0x0000, 0x0003, "", "1-1.2"), "hid-0000-0003-1-1.2");
    EXPECT_EQ(ownThermometerName(0xABCD, 0x0F0E, "", ""), "hid-abcd-0f0e");
    // The slash, the spaces, the equals sign and the byte E4 each become _, while the dash and dot
    // of a port path above stay as they are.
    EXPECT_EQ(ownThermometerName(0, 3, "S/N 7=\xE4", ""), "hid-0000-0003-S_N_7__");  // a byte beyond ASCII too
}

TEST(StatusTexts, AreWindows1251) {
    // Both constants are compared as raw bytes, so they must stay byte strings in that encoding
    // rather than UTF-8; only the first five bytes of the removal prefix are checked.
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
    // Vanished lists indices into the known list from last to first, and added lists indices into
    // the attached list in its own order. A name listed twice is added once. A known entry whose
    // second field is true counts as vanished and, still being attached, as added again.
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
        // changed() is true exactly when either list is non-empty.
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
    // Report ID 1 goes in after the first seven bytes, which hold the usage page, the usage and
    // the collection.
    numbered.insert(numbered.begin() + 7, {0x85, 0x01});
    EXPECT_TRUE(usesNumberedReports(numbered.data(), numbered.size()));
    // 0x85 inside an item's data is no report ID.
    const std::vector<std::uint8_t> inData = {0x26, 0x85, 0x00, 0x75, 0x08};
    // 26 carries two data bytes, so the 85 after it is read as data and skipped.
    EXPECT_FALSE(usesNumberedReports(inData.data(), inData.size()));
    // A long item is skipped whole; a cut descriptor ends the scan.
    const std::vector<std::uint8_t> longItem = {0xFE, 0x02, 0x10, 0x85, 0x01, 0x85, 0x02};
    // FE opens a long item: the next byte is its data length, two, then a tag byte, so 85 01 is
    // skipped as data and only the later 85 02 counts.
    EXPECT_TRUE(usesNumberedReports(longItem.data(), longItem.size()));
    const std::vector<std::uint8_t> longOnly = {0xFE, 0x02, 0x10, 0x85, 0x01};
    EXPECT_FALSE(usesNumberedReports(longOnly.data(), longOnly.size()));
    const std::vector<std::uint8_t> cut = {0x27, 0xFF};
    // 27 asks for four data bytes but only one follows, so the scan stops with no report ID found.
    EXPECT_FALSE(usesNumberedReports(cut.data(), cut.size()));
}
