/*
 * Adds lines for the sensors other than the shown one to the notice and the tray tip.
 * otherSensorLines formats each such sensor once. withSensorLines keeps a fixed number of those
 * lines and counts the rest on the last line kept. tipWithSensorLines keeps whole lines until the
 * tip's byte limit, then closes with a "…" line.
 */
#include "weather/sensor_lines.h"

#include <algorithm>
#include <cstdlib>

#include "core/cp1251.h"
#include "core/hundredths.h"

namespace nembra {

namespace {

constexpr std::string_view kMoreLine = "\n\x85";  // "…" in Windows-1251

// Halves away from zero, as the station rounds its whole degrees.
std::int32_t rounded(std::int32_t value, std::int32_t by) {
    // Adds half of `by` before the integer division. For 4550 by 100: (9100 + 100) / 200 = 46, and
    // -4550 gives -46, while 4549 gives 9198 / 200 = 45.
    const std::int32_t magnitude = (std::abs(value) * 2 + by) / (2 * by);
    return value < 0 ? -magnitude : magnitude;
}

std::string sensorLine(const SensorReading& sensor) {
    std::string line = utf8ToCp1251(sensor.label) + ": ";
    // Absence is reported before the reading is looked at, so an absent sensor never shows a stale
    // value.
    if (!sensor.present) return line + std::string("отсутствует"_cp);
    if (!sensor.centiCelsius) return line + std::string("нет данных"_cp);
    line += tenthsText(*sensor.centiCelsius) +
            " \xB0"
            "C";
    if (sensor.centiPercent) line += ", " + std::to_string(rounded(*sensor.centiPercent, 100)) + " %";
    return line;
}

}  // namespace

std::vector<std::string> otherSensorLines(const SensorList& sensors) {
    std::vector<std::string> lines;
    // Fewer than two sensors means no lines, which leaves the single-sensor texts unchanged.
    if (sensors.size() < 2) return lines;
    const SensorReading* shown = shownSensor(sensors);
    // The comparison is by address, so only the entry shownSensor points at is left out.
    for (const SensorReading& sensor : sensors)
        if (&sensor != shown) lines.push_back(sensorLine(sensor));
    return lines;
}

std::string withSensorLines(std::string text, const SensorList& sensors, std::size_t room) {
    const std::vector<std::string> lines = otherSensorLines(sensors);
    const std::size_t kept = std::min(room, lines.size());
    for (std::size_t i = 0; i < kept; ++i) text += "\n" + lines[i];
    // With room 1 and three lines, one line is kept and " (+2)" is appended to it. With room 0
    // nothing is added, not even a count.
    if (kept > 0 && kept < lines.size()) text += " (+" + std::to_string(lines.size() - kept) + ")";
    return text;
}

// Each line but the last leaves room for the "…" line, so there is always
// room for it when a line does not fit.
std::string tipWithSensorLines(std::string tip, const SensorList& sensors) {
    const std::vector<std::string> lines = otherSensorLines(sensors);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The last line needs no reserve because nothing follows it. For example, a 100-byte tip
        // and a 20-byte middle line need 100 + 1 + 20 + 2 = 123 ≤ 127, so the line fits.
        const std::size_t room = i + 1 == lines.size() ? 0 : kMoreLine.size();
        // After the first line that does not fit, no later line is tried, even a shorter one, so
        // the lines keep their order.
        if (tip.size() + 1 + lines[i].size() + room > kTrayTipBytes) return tip += kMoreLine;
        tip += "\n" + lines[i];
    }
    return tip;
}

}  // namespace nembra
