// Every sensor's readings gathered per minute, one series per sensor and
// quantity, in hundredths (of °C, of % RH). The sensor list arrives only when
// something changes, so a sensor that reads the same for minutes sends
// nothing: the minute the recorder looks at takes the latest value of each
// present sensor as one reading. An absent sensor adds nothing: its gap
// stays. Plain logic on given times; the owner locks.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/sensor_list.h"
#include "history/minutes.h"

namespace nembra {

// Stored as these numbers: never renumber.
enum class SeriesQuantity { temperature = 0, humidity = 1, dewPoint = 2 };
inline constexpr SeriesQuantity kQuantities[] = {SeriesQuantity::temperature, SeriesQuantity::humidity,
                                                 SeriesQuantity::dewPoint};

// "temperature", "humidity", "dew_point": the exports' names.
const char* seriesQuantityName(SeriesQuantity quantity);

// A sensor's value of the quantity, if it has one.
std::optional<std::int32_t> valueOf(const SensorReading& sensor, SeriesQuantity quantity);

// Within the recorded range: the temperatures as recorded_range.h, humidity 0 to 100 %.
bool recordableHundredths(SeriesQuantity quantity, std::int32_t hundredths);

struct SeriesKey {
    std::string sensor;  // the sensor's stable name
    SeriesQuantity quantity = SeriesQuantity::temperature;

    auto operator<=>(const SeriesKey&) const = default;
};

// Minute rows of each series, each series by start.
using SeriesRows = std::map<SeriesKey, std::vector<MinuteRow>>;

// Folds `more` into `rows`, at most `cap` rows a series (see mergeMinuteRows).
void mergeSeriesRows(SeriesRows& rows, const SeriesRows& more, std::size_t cap);

std::size_t rowCount(const SeriesRows& rows);

class SensorMinutes {
public:
    // The list as it is now: each value of a present sensor in range is a
    // reading at `utcSeconds`. Gives the values left out as out of range.
    std::vector<std::string> update(std::int64_t utcSeconds, const SensorList& sensors);

    // Every minute but the one `nowUtc` falls in, which first gets the
    // latest values if it has none yet; they leave.
    SeriesRows takeCompleted(std::int64_t nowUtc);
    // Everything, the current minute too (the shut-down).
    SeriesRows takeAll();

    // The latest label of every sensor seen, by name.
    const std::map<std::string, std::string>& labels() const { return labels_; }

private:
    void carryLatest(std::int64_t utcSeconds);

    SensorList latest_;
    std::map<std::string, std::string> labels_;
    std::map<SeriesKey, MinuteAggregator> open_;
};

}  // namespace nembra
