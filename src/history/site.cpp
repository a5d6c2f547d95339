/*
 * Builds the whole HTTP answer for each history-port request. historyAnswer parses the request,
 * turns a refusal into an error answer, and otherwise routes to the page or an export; any
 * std::exception thrown while answering becomes a 500 with its message. The page combines the
 * HistorySource and the LiveState in SiteContext: four main charts, per-sensor charts when at
 * least two sensors are listed, extremes, records, frost months, the recent day table, uploads and
 * the frost forecast section. Exports choose CSV or JSON by route, and any query naming a sensor
 * gets that sensor's minute rows.
 */
#include "history/site.h"

#include <algorithm>
#include <exception>
#include <variant>

#include "history/chart.h"
#include "history/exports.h"
#include "history/page.h"
#include "history/request.h"
#include "history/sensor_exports.h"
#include "history/summary_html.h"
#include "http/answer.h"
#include "weather/forecast.h"

namespace nembra {

namespace {

// Content types shared by every CSV and JSON export.
constexpr const char* kCsv = "text/csv; charset=utf-8";
constexpr const char* kJson = "application/json";

// A heading and its chart. The year has a point a day, the shorter spans
// buckets of minutes or hours.
std::pair<std::string, std::string> chart(const SiteContext& context, ChartSpan span, const char* heading, Unit unit) {
    // The span's window ends at the context's now, so every chart on one page shares the same
    // instant.
    const auto [from, to] = spanWindow(span, context.nowUtc);
    const ChartSpec spec{span, heading, span == ChartSpan::year ? planDailySeries(from, to) : planSeries(from, to),
                         unit};
    return {heading, svgChart(spec, context.source.series(spec.plan))};
}

// A sensor's chart of the last 24 hours: its series are in hundredths.
std::pair<std::string, std::string> sensorChart(const SiteContext& context, const SensorListing& sensor,
                                                SeriesQuantity quantity, Unit unit) {
    // Indexed by the quantity's stored number, so this order must stay temperature, humidity, dew
    // point, as in SeriesQuantity.
    static constexpr const char* kHeadings[] = {"Температура, последние 24 часа", "Влажность, последние 24 часа",
                                                "Точка росы, последние 24 часа"};
    const char* heading = kHeadings[static_cast<int>(quantity)];
    const auto [from, to] = spanWindow(ChartSpan::day, context.nowUtc);
    ChartSpec spec{ChartSpan::day, sensor.label + ": " + heading, planSeries(from, to), unit};
    // Only humidity changes the measure; temperature and dew point keep the spec's default.
    if (quantity == SeriesQuantity::humidity) spec.measure = Measure::humidity;
    auto points = context.source.sensorSeries(sensor.name, quantity, spec.plan);
    // The source gives hundredths; t is kept, and lo, hi and mean are divided by 100 into the
    // units svgChart draws.
    for (ChartPoint& p : points) p = {p.t, p.lo / 100, p.hi / 100, p.mean / 100};
    return {heading, svgChart(spec, points)};
}

// With one sensor, none: the page stays as it was.
std::vector<SensorCharts> sensorCharts(const SiteContext& context, Unit unit) {
    const auto sensors = listSensors(context.source.sensors(), context.live.sensors);
    std::vector<SensorCharts> sections;
    // Zero or one listed sensor gives no sections.
    if (sensors.size() < 2) return sections;
    for (const SensorListing& sensor : sensors) {
        // Temperature always comes first, even if the sensor lists no temperature; the loop skips
        // it so it is never added twice.
        SensorCharts section{sensor.label, {sensorChart(context, sensor, SeriesQuantity::temperature, unit)}};
        for (SeriesQuantity quantity : sensor.quantities)
            if (quantity != SeriesQuantity::temperature)
                section.charts.push_back(sensorChart(context, sensor, quantity, unit));
        sections.push_back(std::move(section));
    }
    return sections;
}

// The nights as the station's fit takes them, judged with their day rows'
// 21:00 forecasts; tonight's outlook only when worked out today.
FrostPageData frostPageData(const SiteContext& context) {
    FrostPageData data;
    data.settings = context.frost;
    FrostSkillCache uncached;
    // Without a cache pointer, a local cache that starts without a key is filled and thrown away,
    // so the work is redone on every request.
    FrostSkillCache& cache = context.frostCache ? *context.frostCache : uncached;
    // A change of local day, newest night, evening minute, limit or dew point sensor makes the key
    // differ and triggers a recount.
    const FrostSkillCache::Key key{localDateAt(context.nowUtc), context.source.newestNight(),
                                   context.frost.eveningMinute, context.frost.limitCenti,
                                   dewPointSensorOf(context.live.sensors)};
    if (cache.key != key) {
        const auto nights = context.source.frostNights(key.eveningMinute, key.dewPointSensor);
        std::map<int, bool> table;
        // frostNights are newest first, so back() is the oldest night and front() the newest,
        // giving days(oldest, newest).
        if (!nights.empty())
            for (const DayRow& row : context.source.days(dateOfKey(nights.back().day), dateOfKey(nights.front().day)))
                if (const auto level = forecastLevelOf(row)) table[dateKey(row.day)] = forecastsFrost(*level);
        cache.skill = frostSkillOf(nights, table, key.limitCenti);
        cache.storedNights = nights.size();
        cache.key = key;
    }
    data.skill = cache.skill;
    data.storedNights = cache.storedNights;
    const auto& outlook = context.live.outlook;
    // An outlook with no positive time, or one from another local day, is left out, so tonight
    // stays unset.
    if (outlook && outlook->utcSeconds > 0 && localDateAt(outlook->utcSeconds) == localDateAt(context.nowUtc))
        data.tonight = outlook;
    return data;
}

std::string pageBody(const SiteContext& context, Unit unit) {
    PageData data;
    data.live = context.live;
    data.nowUtc = context.nowUtc;
    data.unit = unit;
    data.charts = {chart(context, ChartSpan::day, "Последние 24 часа", unit),
                   chart(context, ChartSpan::week, "7 дней", unit), chart(context, ChartSpan::month, "30 дней", unit),
                   chart(context, ChartSpan::year, "Год, по дням", unit)};
    const Date today = localDateAt(context.nowUtc);
    // Each window is `days` days long and ends today; for example, 7 gives today minus 6 through
    // today.
    for (int days : kExtremeSpans) data.extremes.push_back(context.source.extremes(addDays(today, 1 - days), today));
    // These bounds cover every stored day, so the results are the all-time records.
    data.records = context.source.extremes({1970, 1, 1}, {9999, 12, 31});
    data.frost = context.source.frostDays(firstFrostDay(today), today);
    // The day table covers kTableDays local days ending today; the source returns them oldest
    // first.
    data.days = context.source.days(addDays(today, 1 - kTableDays), today);
    // Reversed so the table starts with today.
    std::reverse(data.days.begin(), data.days.end());
    data.hitRate = context.source.hitRate();
    data.sensors = sensorCharts(context, unit);
    data.uploads = uploadRows(context.live.uploads, context.source.uploads());
    data.frostForecast = frostPageData(context);
    return historyPage(data);
}

// One sensor's minute rows; a name the history does not know is a 404,
// never another sensor's rows.
std::string sensorExportAnswer(const HistoryQuery& q, const SiteContext& context) {
    const auto sensors = listSensors(context.source.sensors(), context.live.sensors);
    const SensorListing* sensor = findSensor(sensors, q.sensor);
    if (!sensor) return errorAnswer(404, "no sensor named " + q.sensor, q.headOnly);
    // Half-open from local midnight of q.from to local midnight after q.to, so the whole of q.to
    // is included.
    const auto rows = context.source.sensorMinutes(q.sensor, utcAtLocal(q.from, 0), utcAtLocal(addDays(q.to, 1), 0));
    return q.route == Route::minutesCsv
               ? httpAnswer(200, kCsv, sensorMinutesCsv(*sensor, rows), q.headOnly)
               : httpAnswer(200, kJson, sensorMinutesJson(*sensor, q.from, q.to, rows), q.headOnly);
}

std::string exportAnswer(const HistoryQuery& q, const SiteContext& context) {
    const bool head = q.headOnly;
    // A sensor name overrides the route. sensorExportAnswer gives CSV for minutesCsv and JSON for
    // every other route.
    if (!q.sensor.empty()) return sensorExportAnswer(q, context);
    switch (q.route) {
        case Route::sensorsJson: {
            const auto sensors = listSensors(context.source.sensors(), context.live.sensors);
            return httpAnswer(200, kJson, sensorsJson(sensors), head);
        }
        case Route::minutesCsv:
        case Route::minutesJson: {
            // The same half-open local-midnight window as the sensor export.
            const auto rows = context.source.minutes(utcAtLocal(q.from, 0), utcAtLocal(addDays(q.to, 1), 0));
            return q.route == Route::minutesCsv ? httpAnswer(200, kCsv, minutesCsv(rows), head)
                                                : httpAnswer(200, kJson, minutesJson(q.from, q.to, rows), head);
        }
        case Route::daysCsv: return httpAnswer(200, kCsv, daysCsv(context.source.days(q.from, q.to)), head);
        // daysJson and any other route not handled above.
        default: return httpAnswer(200, kJson, daysJson(q.from, q.to, context.source.days(q.from, q.to)), head);
    }
}

std::string answerQuery(const HistoryQuery& q, const SiteContext& context) {
    switch (q.route) {
        // Only the page route gives HTML; every other route is an export.
        case Route::page: return httpAnswer(200, "text/html; charset=utf-8", pageBody(context, q.unit), q.headOnly);
        default: return exportAnswer(q, context);
    }
}

}  // namespace

std::string historyAnswer(std::string_view request, const SiteContext& context) {
    const auto parsed = parseQuery(request, localDateAt(context.nowUtc));
    if (const auto* refused = std::get_if<RefusedQuery>(&parsed))
        return errorAnswer(refused->status, refused->reason, request.starts_with("HEAD "));
    const auto& query = std::get<HistoryQuery>(parsed);
    // Storage failures (FileError from the HistorySource) and any other std::exception are caught
    // here, never beyond.
    try {
        return answerQuery(query, context);
    } catch (const std::exception& e) {
        return errorAnswer(500, e.what(), query.headOnly);
    }
}

}  // namespace nembra
