// The sensors as the exports list them, and one sensor's minute rows in
// hundredths: temperature always, humidity and dew point where the sensor
// has them; values as the shortest decimal ("21.25"), times in local time
// with their UTC offset, texts in UTF-8.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/sensor_list.h"
#include "history/calendar.h"
#include "history/minutes.h"
#include "history/sensor_series.h"
#include "history/site.h"

namespace nembra {

struct SensorListing {
    std::string name;
    std::string label;
    bool present = false;                    // answering now
    bool shown = false;                      // gives the station's reading
    std::vector<SeriesQuantity> quantities;  // stored or given now, in kQuantities' order

    bool operator==(const SensorListing&) const = default;
};

// The sensors the station knows now, in the order found, then those only
// stored; the label is the current one where the station knows the sensor.
std::vector<SensorListing> listSensors(const std::vector<StoredSensor>& stored, const SensorList& live);

// The listing of that name, if any.
const SensorListing* findSensor(const std::vector<SensorListing>& sensors, const std::string& name);

// {"sensors":[{"name":..,"label":..,"present":..,"shown":..,"quantities":[..]}]}
std::string sensorsJson(const std::vector<SensorListing>& sensors);

using QuantityRows = std::map<SeriesQuantity, std::vector<MinuteRow>>;

// time,min,max,last,count[,humidity_min,humidity_max,humidity_last][,dew_point_min,dew_point_max,dew_point_last]
// with CR LF line ends; a row a minute that has any value, an empty cell
// where a quantity has none that minute. count is the temperature's.
std::string sensorMinutesCsv(const SensorListing& sensor, const QuantityRows& rows);

// {"sensor":..,"label":..,"from":..,"to":..,"minutes":[{"time":..,"min":..,..}]}, the same
// fields as the CSV, null where a quantity has no value that minute.
std::string sensorMinutesJson(const SensorListing& sensor, const Date& from, const Date& to, const QuantityRows& rows);

}  // namespace nembra
