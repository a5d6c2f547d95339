/*
 * Keeps the station's sensor list current from samples and losses, applying each sensor's settings
 * and marking which entry is shown. A name gets its settings and, unless switched off, a list slot
 * the first time know sees it; both are cached for the life of the board. A switched-off sensor is
 * remembered without a slot, so its later samples are dropped. Each sample and loss also goes to
 * the SensorChoice. markShown then recomputes every entry's shown mark from the choice and from
 * whether the own thermometer is present. Each public call reports the result through Change.
 */
#include "sensors/sensor_board.h"

#include <algorithm>

#include "core/errors.h"
#include "sensors/sensor_names.h"
#include "weather/dew_point.h"

namespace nembra {

namespace {

// An index no list slot uses, standing for a switched-off sensor.
constexpr std::size_t kSwitchedOff = static_cast<std::size_t>(-1);

}  // namespace

SensorBoard::SensorBoard(SettingsList settings, std::string wanted, Warning warn)
    : settings_(std::move(settings)), warn_(std::move(warn)), choice_(std::move(wanted)) {}

SensorBoard::Known& SensorBoard::know(const std::string& name) {
    // Settings are read, and any warning given, only once per name; later calls return the cached
    // entry.
    if (const auto it = known_.find(name); it != known_.end()) return it->second;
    Known known{{}, kSwitchedOff};
    // When an offset does not convert, the sensor still gets its settings without offsets, with
    // one warning.
    try {
        known.settings = sensorSettings(settings_, name);
    } catch (const ConvertError& e) {
        known.settings = settingsWithoutOffsets(settings_, name);
        warn_(e.settingKey() + ": " + e.what() + "; the sensor is shown without offsets");
    }
    if (known.settings.off) {
        warn_("sensor " + name + " is switched off by " + sensorSettingKey(name, "off"));
    } else {
        // The slot is the current size and list_ only grows, so entries keep the order of their
        // first sample and an index stays valid.
        known.index = list_.size();
        // The label falls back to the name when empty. The entry starts absent, unshown and
        // without values until sample fills it.
        list_.push_back({name, known.settings.label.empty() ? name : known.settings.label, false, false, {}, {}, {}});
    }
    return known_.emplace(name, std::move(known)).first->second;
}

SensorReading SensorBoard::calibrated(const SensorSample& sample, const SensorSettings& settings) const {
    SensorReading reading;
    // Offsets are added in hundredths. Humidity is then clamped to 0..10000, so 9950 with an
    // offset of 100 gives 10000.
    if (sample.centiCelsius) reading.centiCelsius = *sample.centiCelsius + settings.centiOffset;
    if (sample.centiPercent)
        reading.centiPercent = std::clamp(*sample.centiPercent + settings.centiHumidityOffset, 0, 10000);
    // The dew point is derived from the calibrated values, and only when both temperature and
    // humidity are there.
    if (reading.centiCelsius && reading.centiPercent)
        reading.centiDewPoint = dewPointCenti(*reading.centiCelsius, *reading.centiPercent);
    return reading;
}

SensorBoard::Change SensorBoard::sample(const SensorSample& sample) {
    const Known& known = know(sample.name);
    if (known.index == kSwitchedOff) return {};
    SensorReading& entry = list_[known.index];
    const SensorReading values = calibrated(sample, known.settings);
    // This copy lets the list change be found by comparison, including a sensor coming back with
    // equal values.
    const SensorReading before = entry;
    entry.present = true;
    entry.centiCelsius = values.centiCelsius;
    entry.centiPercent = values.centiPercent;
    entry.centiDewPoint = values.centiDewPoint;
    Change change;
    // The choice gets the calibrated temperature, so besideShown carries the offset.
    change.shown = choice_.sample({sample.name, values.centiCelsius, values.centiPercent});
    // This runs after the choice so that the mark follows a newly chosen sensor.
    const bool markMoved = markShown();
    // Also counts a mark that moved on another entry, which comparing this entry alone would miss.
    change.list = !(before == entry) || markMoved;
    return change;
}

// A sensor that went keeps its place and label but no values: nothing
// shows an old reading as a current one.
SensorBoard::Change SensorBoard::lost(const std::string& name) {
    const auto it = known_.find(name);
    // An unknown or switched-off sensor reports no change, as does one already absent.
    if (it == known_.end() || it->second.index == kSwitchedOff) return {};
    SensorReading& entry = list_[it->second.index];
    if (!entry.present) return {};
    entry.present = false;
    entry.centiCelsius.reset();
    entry.centiPercent.reset();
    entry.centiDewPoint.reset();
    Change change;
    change.shown = choice_.lost(name);
    // The list changed anyway because the entry lost its presence, so whether the mark moved is
    // not needed.
    markShown();
    change.list = true;
    return change;
}

SensorBoard::Change SensorBoard::setOwnPresent(bool present) {
    // Repeating the current state reports nothing.
    if (present == ownPresent_) return {};
    ownPresent_ = present;
    // A moved mark is reported as a list change. The shown flag stays false because the choice
    // never includes the own thermometer.
    return {markShown(), false};
}

// Returns whether the shown mark moved.
bool SensorBoard::markShown() {
    const auto& beside = choice_.shown();
    bool moved = false;
    for (SensorReading& s : list_) {
        const bool own = sensorKindOf(s.name) == SensorKind::station;
        // While the own thermometer is present, every present station-kind entry is marked.
        // Otherwise only the present entry the choice names is marked.
        const bool shown = s.present && (ownPresent_ ? own : (beside && s.name == beside->name));
        moved = moved || shown != s.shown;
        s.shown = shown;
    }
    return moved;
}

}  // namespace nembra
