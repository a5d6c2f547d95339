#include "mqtt/station_name.h"

#include <cstdint>
#include <cstdio>

namespace nembra {

namespace {

// FNV-1a, 64 bits: the same digits on every build and machine, unlike std::hash.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
    for (const unsigned char b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

std::string stationName(std::string_view machineId, std::string_view folder, std::string_view baseTopic) {
    std::uint64_t hash = fnv1a(folder, fnv1a("\n", fnv1a(machineId)));
    // Without a topic the name stays what it always was.
    if (!baseTopic.empty()) hash = fnv1a(baseTopic, fnv1a("\n", hash));
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return "nembra_" + std::string(digits, 12);
}

}  // namespace nembra
