/*
 * Walks the descriptor's items, skipping each one's data, and answers true at the first Report ID
 * item.
 */
#include "devices/report_descriptor.h"

namespace nembra {

bool usesNumberedReports(const std::uint8_t* d, std::size_t size) {
    constexpr std::uint8_t kLongItem = 0xFE;
    constexpr std::uint8_t kReportId = 0x84;  // global item, tag 8, size bits masked off
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t prefix = d[i];
        if (prefix == kLongItem) {
            if (i + 1 >= size) break;
            i += 3 + d[i + 1];
            continue;
        }
        // Size bits 3 mean four bytes; prefix 0x85 is a Report ID with one data byte.
        const std::size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if ((prefix & 0xFC) == kReportId) return true;
        i += 1 + dataSize;
    }
    return false;
}

}  // namespace nembra
