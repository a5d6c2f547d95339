/*
 * Turns each sensor list into per-minute readings, one MinuteAggregator per sensor and quantity in
 * open_, and hands finished minutes out as SeriesRows. update records every in-range value at the
 * given time and returns a line for each value left out. takeCompleted first lets carryLatest
 * repeat the last list into the minute `nowUtc` falls in, then drains every other minute and drops
 * aggregators left empty. takeAll drains everything and clears open_.
 */
#include "history/sensor_series.h"

#include <utility>

#include "core/hundredths.h"
#include "history/recorded_range.h"

namespace nembra {

const char* seriesQuantityName(SeriesQuantity quantity) {
    switch (quantity) {
        case SeriesQuantity::humidity: return "humidity";
        case SeriesQuantity::dewPoint: return "dew_point";
        // Any value other than humidity or dewPoint, temperature included, falls here.
        default: return "temperature";
    }
}

std::optional<std::int32_t> valueOf(const SensorReading& sensor, SeriesQuantity quantity) {
    switch (quantity) {
        case SeriesQuantity::humidity: return sensor.centiPercent;
        case SeriesQuantity::dewPoint: return sensor.centiDewPoint;
        // Temperature and any unlisted quantity read centiCelsius.
        default: return sensor.centiCelsius;
    }
}

bool recordableHundredths(SeriesQuantity quantity, std::int32_t hundredths) {
    // Humidity is in hundredths of a percent, so 10000 is 100 %, and both 0 and 10000 are
    // recordable.
    if (quantity == SeriesQuantity::humidity) return hundredths >= 0 && hundredths <= 10000;
    // The bounds are whole degrees, hence the factor 100. Dew point shares the temperature bounds.
    return hundredths >= kLowestRecordedCelsius * 100 && hundredths <= kHighestRecordedCelsius * 100;
}

void mergeSeriesRows(SeriesRows& rows, const SeriesRows& more, std::size_t cap) {
    // rows[key] makes an empty series for a key found only in `more`, so that key's merge starts
    // from nothing.
    for (const auto& [key, series] : more) mergeMinuteRows(rows[key], series, cap);
}

std::size_t rowCount(const SeriesRows& rows) {
    std::size_t count = 0;
    for (const auto& [key, series] : rows) count += series.size();
    return count;
}

std::vector<std::string> SensorMinutes::update(std::int64_t utcSeconds, const SensorList& sensors) {
    // Kept whole, absent sensors included, for carryLatest to repeat later.
    latest_ = sensors;
    std::vector<std::string> unrecorded;
    for (const SensorReading& sensor : sensors) {
        // Runs before the presence check, so labels() also keeps sensors that are absent now.
        labels_[sensor.name] = sensor.label;
        if (!sensor.present) continue;
        for (SeriesQuantity quantity : kQuantities) {
            const auto value = valueOf(sensor, quantity);
            if (!value) continue;
            // The aggregator for this sensor and quantity is created on its first in-range value.
            if (recordableHundredths(quantity, *value))
                open_[{sensor.name, quantity}].add(utcSeconds, *value);
            else
                unrecorded.push_back("a " + std::string(seriesQuantityName(quantity)) + " of " +
                                     hundredthsText(*value) + " from " + sensor.name +
                                     " is outside the recorded range and is not recorded");
        }
    }
    return unrecorded;
}

// Only into a minute without a reading of its own: a value heard in it says more.
void SensorMinutes::carryLatest(std::int64_t utcSeconds) {
    // The minute's start is what holds() is asked about, whatever the second within it.
    const std::int64_t start = minuteStart(utcSeconds);
    for (const SensorReading& sensor : latest_) {
        if (!sensor.present) continue;
        for (SeriesQuantity quantity : kQuantities) {
            const auto value = valueOf(sensor, quantity);
            // Out-of-range values are skipped silently here, because update already reported them
            // when the list arrived.
            if (!value || !recordableHundredths(quantity, *value)) continue;
            MinuteAggregator& series = open_[{sensor.name, quantity}];
            if (!series.holds(start)) series.add(utcSeconds, *value);
        }
    }
}

SeriesRows SensorMinutes::takeCompleted(std::int64_t nowUtc) {
    // Carried first, so a sensor that sent nothing new still has the current minute held and is
    // not erased below.
    carryLatest(nowUtc);
    SeriesRows done;
    for (auto it = open_.begin(); it != open_.end();) {
        auto rows = it->second.takeCompleted(nowUtc);
        if (!rows.empty()) done[it->first] = std::move(rows);
        // Only aggregators with nothing left are erased; erase returns the next iterator, so the
        // loop never touches a removed entry.
        it = it->second.empty() ? open_.erase(it) : std::next(it);
    }
    return done;
}

SeriesRows SensorMinutes::takeAll() {
    SeriesRows all;
    for (auto& [key, series] : open_)
        if (auto rows = series.takeAll(); !rows.empty()) all[key] = std::move(rows);
    // Everything has been moved out, so no aggregator survives a shut-down.
    open_.clear();
    return all;
}

}  // namespace nembra
