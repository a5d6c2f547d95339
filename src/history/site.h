// The history's answers on the history port, built from what storage holds
// and what the station last told: the page, the exports, and the errors.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/days.h"
#include "history/downsampling.h"
#include "history/frost_section.h"
#include "history/live_state.h"
#include "history/metrics_text.h"
#include "history/minutes.h"
#include "history/sensor_series.h"
#include "history/summary.h"
#include "history/uploads_section.h"
#include "weather/frost_fit.h"

namespace nembra {

// A sensor with stored series, in the order it was first stored.
struct StoredSensor {
    std::string name;
    std::string label;                       // as last stored
    std::vector<SeriesQuantity> quantities;  // those with hour rows, in kQuantities' order

    bool operator==(const StoredSensor&) const = default;
};

// The stored history as the answers read it. Throws FileError when storage fails.
class HistorySource {
public:
    virtual ~HistorySource() = default;
    // The points of one chart, downsampled as `plan` says, oldest first; a
    // plan of local days gives each day with readings its own point.
    virtual std::vector<ChartPoint> series(const SeriesPlan& plan) = 0;
    // The minute rows in [from, to), UTC seconds, oldest first.
    virtual std::vector<MinuteRow> minutes(std::int64_t from, std::int64_t to) = 0;
    // The day rows of the local days from..to, both included, oldest first.
    virtual std::vector<DayRow> days(const Date& from, const Date& to) = 0;
    // Over every stored day.
    virtual HitRate hitRate() = 0;
    // The lowest and highest reading of the local days from..to, both
    // included; each the first time it was reached.
    virtual SpanExtremes extremes(const Date& from, const Date& to) = 0;
    // The months of the local days from..to that have readings, oldest first.
    virtual std::vector<MonthFrost> frostDays(const Date& from, const Date& to) = 0;
    virtual std::int64_t databaseBytes() = 0;

    // Every sensor with stored series.
    virtual std::vector<StoredSensor> sensors() = 0;
    // Each upload target's stored last success, in the order of their names.
    virtual std::vector<StoredUpload> uploads() = 0;
    // The named sensor's minute rows in [from, to) of each quantity it has
    // there, in hundredths, oldest first.
    virtual std::map<SeriesQuantity, std::vector<MinuteRow>> sensorMinutes(const std::string& name, std::int64_t from,
                                                                           std::int64_t to) = 0;
    // One series of the named sensor downsampled as a plan of minutes or
    // hours says, in hundredths.
    virtual std::vector<ChartPoint> sensorSeries(const std::string& name, SeriesQuantity quantity,
                                                 const SeriesPlan& plan) = 0;
    // The stored nights the frost fit learns from, newest first, two years
    // at most, each with its evening's local day: the mean of the evening's
    // hour that begins at `eveningMinute` (local time), the mean of the named
    // sensor's dew point over that hour where stored (none without a name),
    // and the night's lowest reading, in °C.
    virtual std::vector<FrostNight> frostNights(int eveningMinute, const std::string& dewPointSensor) = 0;
    // The newest night with its lowest stored, and that lowest: when it
    // changes, so may the nights.
    virtual std::optional<std::pair<Date, std::int32_t>> newestNight() = 0;
};

// The frost forecast section's fit and hit rates, worked out once for a
// local day, a newest night and the settings rather than at every request
// (two years of nights are some 1500 look-ups). One thread only.
struct FrostSkillCache {
    struct Key {
        Date today;
        std::optional<std::pair<Date, std::int32_t>> newestNight;
        int eveningMinute = 0;
        std::int32_t limitCenti = 0;
        std::string dewPointSensor;

        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key;  // of what it holds; none before the first
    std::optional<FrostSkill> skill;
    std::size_t storedNights = 0;
};

struct SiteContext {
    HistorySource& source;
    const LiveState& live;
    std::int64_t nowUtc = 0;
    FrostSettings frost;
    FrostSkillCache* frostCache = nullptr;  // none: worked out at every request
};

// The whole answer to one request. A failure of storage gives a 500 with
// its one-line reason.
std::string historyAnswer(std::string_view request, const SiteContext& context);

}  // namespace nembra
