/*
 * Builds the text shown for a USB device and the sensor name of the station's own thermometer,
 * both from the USB ids plus a serial number or port path.
 */
#include "devices/device_text.h"

#include <cstdio>

#include "core/sensor_sample.h"

namespace nembra {

std::string describeDevice(std::uint16_t vendorId, std::uint16_t productId, std::string_view product,
                           std::string_view serial) {
    std::string text;
    if (!product.empty()) {
        text = product;
    } else {
        char ids[32];
        // %.4X pads to four upper-case digits: ids 0x1A2B and 0x3 give "VID=1A2B PID=0003".
        std::snprintf(ids, sizeof ids, "VID=%.4X PID=%.4X", unsigned(vendorId), unsigned(productId));
        text = ids;
    }
    if (!serial.empty()) text.append(" (Serial=").append(serial).append(")");
    return text;
}

std::string ownThermometerName(std::uint16_t vendorId, std::uint16_t productId, std::string_view serial,
                               std::string_view portPath) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "hid-%.4x-%.4x", unsigned(vendorId), unsigned(productId));
    // A serial number wins over the port path; with neither, the name is the bare ids, as in
    // "hid-1a2b-0003".
    const std::string_view place = serial.empty() ? portPath : serial;
    return place.empty() ? std::string(ids) : std::string(ids) + "-" + safeNamePart(place);
}

}  // namespace nembra
