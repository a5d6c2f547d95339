// Settings file bytes: parse, look up, change, write back and parse again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto list = nembra::SettingsList::parse(bytes);
    // Lookups of arbitrary keys, the empty one included, must not crash on any parsed input.
    for (const char* key : {"checkS", "menu0", "WEB-ServerT Port", "img url", ""}) (void)list.value(key);
    // The first entry's text up to its first '=' is looked up too, or the whole entry if it has no
    // '='. This gives a key taken from the input itself.
    if (!list.entries().empty()) {
        const auto& first = list.entries().front();
        (void)list.value(first.substr(0, first.find('=')));
    }
    list.setValue("checkS", "10000001");
    const auto written = list.serialize();
    auto again = nembra::SettingsList::parse(written);
    if (again.serialize() != written) __builtin_trap();  // writing is a fixed point
    // A value that has been set must survive a serialize and parse round trip.
    if (again.value("checkS") != "10000001") __builtin_trap();
    // Malformed channel strings may throw a standard exception; only crashes and traps count as
    // failures.
    try {
        (void)nembra::parseChannelStrings(list.value("checkS"), list.value("checkU"));
    } catch (const std::exception&) {
    }
    return 0;
}
