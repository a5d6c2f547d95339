// packaging/udev/70-nembra.rules against the known-devices table and the
// TEMPer ids: every kind gets exactly one hidraw rule with the project's
// access, and no rule opens a device the station does not use.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "devices/known_devices.h"
#include "devices/thermometers/temper/temper_decoding.h"

using namespace nembra;

namespace {

using Problems = std::vector<std::string>;

// A device the rules must open.
struct RuledDevice {
    // Both ids are compared as four lower-case hex digits after ids() formats them, and the name
    // appears only in problem messages.
    std::uint16_t vendorId, productId;
    std::string name;
};

// Copies each kind's match ids and name in table order, so an empty span gives an empty list.
std::vector<RuledDevice> rulesFor(std::span<const DeviceKind> kinds) {
    std::vector<RuledDevice> devices;
    for (const DeviceKind& kind : kinds) devices.push_back({kind.match.vendorId, kind.match.productId, kind.name});
    return devices;
}

std::vector<RuledDevice> rulesFor(std::span<const TemperId> ids) {
    std::vector<RuledDevice> devices;
    for (const TemperId& id : ids) devices.push_back({id.vendorId, id.productId, id.name});
    return devices;
}

// The station's own kinds and the TEMPer sticks.
std::vector<RuledDevice> everyDevice() {
    // A device listed in both tables appears twice here, and the second copy is then reported as
    // having 0 rules, because the first copy's check erases its count.
    auto devices = rulesFor(knownDevices());
    const auto tempers = rulesFor(temperIds());
    devices.insert(devices.end(), tempers.begin(), tempers.end());
    return devices;
}

std::string ids(std::uint16_t vendorId, std::uint16_t productId) {
    char text[16];
    // Zero-padded lower-case hex, e.g. vendor 0x207 and product 0x2010 give "0207:2010", the same
    // form the regex captures, so the map lookup can find it.
    std::snprintf(text, sizeof text, "%.4x:%.4x", unsigned(vendorId), unsigned(productId));  // as sysfs spells them
    return text;
}

// What is wrong with `rules` for `kinds`; empty when nothing is.
Problems udevRuleProblems(const std::string& rules, const std::vector<RuledDevice>& devices) {
    // regex_match must cover the whole line, so any other field order, spacing, mode, group or an
    // upper-case hex id makes the line a problem instead of a counted rule.
    static const std::regex rule(
        R"re(SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", )re"
        R"re(MODE="0660", GROUP="plugdev", TAG\+="uaccess")re");
    Problems problems;
    std::map<std::string, int> ruled;  // vendor:product -> rules naming it
    std::istringstream lines(rules);
    std::string line;
    // Numbering counts blank and '#' lines too, so each message names the line as it stands in the
    // file.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::smatch m;
        if (std::regex_match(line, m, rule))
            ++ruled[m[1].str() + ":" + m[2].str()];
        else
            problems.push_back("line " + std::to_string(number) + " is not the project's hidraw rule: " + line);
    }
    // Problems are reported in device order, after every line problem from the first loop.
    for (const RuledDevice& device : devices) {
        const std::string id = ids(device.vendorId, device.productId);
        const auto found = ruled.find(id);
        const int count = found == ruled.end() ? 0 : found->second;
        if (count != 1) problems.push_back(id + " (" + device.name + ") has " + std::to_string(count) + " rules");
        // Erasing the claimed id leaves only unclaimed ids for the last loop, so an id ruled twice
        // is reported once, as "has 2 rules", and not also as an unknown device.
        if (found != ruled.end()) ruled.erase(found);
    }
    // Map order, so unknown ids come out sorted by their "vendor:product" text.
    for (const auto& [id, count] : ruled) problems.push_back(id + " has a rule but is no known device");
    return problems;
}

std::string readFile(const char* path) {
    // A file that cannot be opened yields an empty string, which the test's ASSERT_FALSE turns
    // into a failure naming the path.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UdevRules, ThePackagedRulesMatchTheTable) {
    const std::string rules = readFile(NEMBRA_UDEV_RULES);
    ASSERT_FALSE(rules.empty()) << NEMBRA_UDEV_RULES;
    EXPECT_EQ(udevRuleProblems(rules, everyDevice()), Problems{});
}

std::string joined(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence changes, and `from` must occur, since find's npos as a position
    // makes replace throw std::out_of_range.
    return text.replace(text.find(from), from.size(), to);
}

std::string notARule(int line, const std::string& text) {
    return "line " + std::to_string(line) + " is not the project's hidraw rule: " + text;
}

// The check's faults shown on a table of two kinds, whatever rows the
// station's table gains.
const std::vector<DeviceKind>& thermometerAndModule() {
    // findKind's results are dereferenced unchecked, so both id pairs must be present in the
    // station's table.
    static const std::vector<DeviceKind> kinds = {*findKind({"", 0x0000, 0x0003, "", 0, ""}),
                                                  *findKind({"", 0x0207, 0x2010, "", 0, ""})};
    return kinds;
}

TEST(UdevRules, TheCheckFindsEachFault) {
    const std::string thermo = R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="0000", ATTRS{idProduct}=="0003", )"
                               R"(MODE="0660", GROUP="plugdev", TAG+="uaccess")";
    // The first "0000" and "0003" in the line are the vendor and product ids, because the mode
    // "0660" contains neither.
    const std::string module = replaced(replaced(thermo, "0000", "0207"), "0003", "2010");
    const std::string mouse = replaced(replaced(thermo, "0000", "046d"), "0003", "c077");
    struct Case {
        const char* what;
        std::string rules;
        Problems expected;
    };
    // A line that fails the pattern is not counted, so a world-writable, untagged or usb rule also
    // leaves its device with 0 rules, while the upper-case mouse line raises no unknown-device
    // problem.
    const Case cases[] = {
        {"both, with comments", joined({"# comment", "", thermo, module}), {}},
        {"one missing", joined({thermo}), {"0207:2010 (channel module) has 0 rules"}},
        {"one twice", joined({thermo, module, thermo}), {"0000:0003 (thermometer) has 2 rules"}},
        {"one too many", joined({thermo, mouse, module}), {"046d:c077 has a rule but is no known device"}},
        {"world-writable",
         joined({thermo, replaced(module, "0660", "0666")}),
         {notARule(2, replaced(module, "0660", "0666")), "0207:2010 (channel module) has 0 rules"}},
        {"no uaccess",
         joined({replaced(thermo, "TAG+=", "TAG="), module}),
         {notARule(1, replaced(thermo, "TAG+=", "TAG=")), "0000:0003 (thermometer) has 0 rules"}},
        {"usb instead of hidraw",
         joined({thermo, replaced(module, "hidraw", "usb")}),
         {notARule(2, replaced(module, "hidraw", "usb")), "0207:2010 (channel module) has 0 rules"}},
        {"upper-case hex never matches sysfs",
         joined({thermo, module, replaced(mouse, "c077", "C077")}),
         {notARule(3, replaced(mouse, "c077", "C077"))}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(udevRuleProblems(c.rules, rulesFor(thermometerAndModule())), c.expected) << c.what;

    // The TEMPer ids are held alike: each needs its own rule.
    std::string tempers;  // a rule for each TEMPer id but the last
    // Splits "vvvv:pppp" at the colon into the vendor and product text, and needs at least one
    // TEMPer id for size() - 1 not to wrap.
    for (const TemperId& temper : temperIds().first(temperIds().size() - 1)) {
        const std::string id = ids(temper.vendorId, temper.productId);
        tempers += replaced(replaced(thermo, "0000", id.substr(0, 4)), "0003", id.substr(5)) + "\n";
    }
    const TemperId& last = temperIds().back();
    // Only the skipped last id should be reported, which shows that no TEMPer rule is allowed to
    // cover another.
    EXPECT_EQ(udevRuleProblems(tempers, rulesFor(temperIds())),
              Problems{ids(last.vendorId, last.productId) + " (" + last.name + ") has 0 rules"});
}

}  // namespace
