/*
 * Builds the sensor list and one sensor's minute exports. listSensors merges live readings with
 * stored sensors by name, gathering each sensor's quantities without duplicates and sorting them
 * by enum value. For an export, columnsOf fixes the columns from the listing, byMinute turns
 * per-quantity rows into minute-keyed maps, and minuteFields writes one minute's fields behind a
 * caller's prefix. The CSV header comes from the same function given no values, so header and rows
 * share one column order.
 */
#include "history/sensor_exports.h"

#include <algorithm>
#include <set>

#include "core/hundredths.h"
#include "history/markup.h"

namespace nembra {

namespace {

void addQuantity(std::vector<SeriesQuantity>& quantities, SeriesQuantity quantity) {
    // Adds only an absent quantity, keeping the order of first arrival until inOrder sorts it.
    if (std::find(quantities.begin(), quantities.end(), quantity) == quantities.end()) quantities.push_back(quantity);
}

void inOrder(std::vector<SeriesQuantity>& quantities) {
    // Sorted by the enum's numeric value.
    std::sort(quantities.begin(), quantities.end(),
              [](SeriesQuantity a, SeriesQuantity b) { return static_cast<int>(a) < static_cast<int>(b); });
}

// The columns of a sensor's export: temperature first, always.
std::vector<SeriesQuantity> columnsOf(const SensorListing& sensor) {
    // Temperature comes first even when the listing names none, and addQuantity skips it if the
    // listing names it again.
    std::vector<SeriesQuantity> columns{SeriesQuantity::temperature};
    for (SeriesQuantity quantity : sensor.quantities) addQuantity(columns, quantity);
    return columns;
}

// One minute's row of each quantity, null where it has none.
using MinuteValues = std::map<SeriesQuantity, const MinuteRow*>;

std::map<std::int64_t, MinuteValues> byMinute(const QuantityRows& rows) {
    std::map<std::int64_t, MinuteValues> minutes;
    for (const auto& [quantity, series] : rows)
        for (const MinuteRow& row : series) minutes[row.start][quantity] = &row;
    return minutes;
}

// The field names of a quantity's columns: "min" for the temperature, "humidity_min" beside it.
std::string fieldName(SeriesQuantity quantity, const char* field) {
    // Any other quantity takes the prefix seriesQuantityName(quantity) and "_", as in
    // "humidity_min".
    return quantity == SeriesQuantity::temperature ? field : std::string(seriesQuantityName(quantity)) + "_" + field;
}

// The values of one minute, each after its field's prefix; `none` where missing.
template <class Prefix>
std::string minuteFields(const MinuteValues& values, const std::vector<SeriesQuantity>& columns, Prefix prefix,
                         const char* none) {
    std::string out;
    for (SeriesQuantity quantity : columns) {
        const auto it = values.find(quantity);
        const MinuteRow* row = it == values.end() ? nullptr : it->second;
        static constexpr const char* kFields[] = {"min", "max", "last"};
        for (int i = 0; i < 3; ++i) {
            out += prefix(fieldName(quantity, kFields[i]));
            // Fields 0, 1 and 2 take lo, hi and last. A missing row gives `none` instead.
            out += row ? hundredthsText(i == 0 ? row->lo : i == 1 ? row->hi : row->last) : std::string(none);
        }
        // count follows only the temperature's three fields. Temperature plus humidity gives
        // time,min,max,last,count,humidity_min,humidity_max,humidity_last.
        if (quantity != SeriesQuantity::temperature) continue;
        out += prefix("count");
        out += row ? std::to_string(row->count) : std::string(none);
    }
    return out;
}

}  // namespace

std::vector<SensorListing> listSensors(const std::vector<StoredSensor>& stored, const SensorList& live) {
    std::vector<SensorListing> sensors;
    for (const SensorReading& reading : live) {
        // Live sensors come first, in the live list's order, each with the quantities its reading
        // has a value for now.
        SensorListing listing{reading.name, reading.label, reading.present, reading.shown, {}};
        for (SeriesQuantity quantity : kQuantities)
            if (valueOf(reading, quantity)) addQuantity(listing.quantities, quantity);
        sensors.push_back(std::move(listing));
    }
    for (const StoredSensor& sensor : stored) {
        auto known = std::find_if(sensors.begin(), sensors.end(),
                                  [&](const SensorListing& listing) { return listing.name == sensor.name; });
        if (known == sensors.end())
            known = sensors.insert(sensors.end(), {sensor.name, sensor.label, false, false, {}});
        for (SeriesQuantity quantity : sensor.quantities) addQuantity(known->quantities, quantity);
    }
    for (SensorListing& listing : sensors) inOrder(listing.quantities);
    return sensors;
}

const SensorListing* findSensor(const std::vector<SensorListing>& sensors, const std::string& name) {
    for (const SensorListing& sensor : sensors)
        if (sensor.name == name) return &sensor;
    return nullptr;
}

std::string sensorsJson(const std::vector<SensorListing>& sensors) {
    std::string out = "{\"sensors\":[";
    for (const SensorListing& sensor : sensors) {
        // A comma goes before every element but the first, found by the text still ending in '['.
        if (out.back() != '[') out += ',';
        out += "{\"name\":" + jsonStringLiteral(sensor.name) + ",\"label\":" + jsonStringLiteral(sensor.label) +
               ",\"present\":" + (sensor.present ? "true" : "false") +
               ",\"shown\":" + (sensor.shown ? "true" : "false") + ",\"quantities\":[";
        for (SeriesQuantity quantity : sensor.quantities)
            out += (out.back() == '[' ? "\"" : ",\"") + std::string(seriesQuantityName(quantity)) + "\"";
        out += "]}";
    }
    return out + "]}";
}

std::string sensorMinutesCsv(const SensorListing& sensor, const QuantityRows& rows) {
    const auto columns = columnsOf(sensor);
    // The header is a minute without values, each field named.
    std::string out = "time" + minuteFields(
                                   {}, columns, [](const std::string& name) { return "," + name; }, "");
    out += "\r\n";
    for (const auto& [start, values] : byMinute(rows))
        out += isoLocalTime(start) +
               minuteFields(
                   values, columns, [](const std::string&) { return ","; }, "") +
               "\r\n";
    return out;
}

std::string sensorMinutesJson(const SensorListing& sensor, const Date& from, const Date& to, const QuantityRows& rows) {
    const auto columns = columnsOf(sensor);
    std::string out = "{\"sensor\":" + jsonStringLiteral(sensor.name) +
                      ",\"label\":" + jsonStringLiteral(sensor.label) + ",\"from\":\"" + isoDate(from) +
                      "\",\"to\":\"" + isoDate(to) + "\",\"minutes\":[";
    for (const auto& [start, values] : byMinute(rows)) {
        if (out.back() != '[') out += ',';
        out += "{\"time\":\"" + isoLocalTime(start) + "\"" +
               minuteFields(
                   values, columns, [](const std::string& name) { return ",\"" + name + "\":"; }, "null") +
               "}";
    }
    return out + "]}";
}

}  // namespace nembra
