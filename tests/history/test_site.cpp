// The answers of the history port over a source in memory: the page, the
// exports and the errors, as whole HTTP answers.
#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "core/cp1251.h"
#include "core/errors.h"
#include "history/metrics_text.h"
#include "history/site.h"
#include "history/utc_clock.h"

namespace nembra {
namespace {

// MemorySource answers each HistorySource query from its public fields and records what it was
// asked: plans, spans, sensor names and frost settings. Tests can then check both the answer and
// the queries the site made.
class MemorySource final : public HistorySource {
public:
    // Every chart gets the same two points, one bucket apart from the plan's start, whatever the
    // range.
    std::vector<ChartPoint> series(const SeriesPlan& plan) override {
        plans.push_back(plan);
        return {{plan.from, -3, 2, -1}, {plan.from + plan.bucket, -4, 1, -2}};
    }
    // With failing set, minutes throws FileError, and the site turns its message into a 500
    // answer. Otherwise the same minuteRows come back for any span.
    std::vector<MinuteRow> minutes(std::int64_t from, std::int64_t to) override {
        if (failing) throw FileError("history.db: disk I/O error");
        minuteSpans.emplace_back(from, to);
        return minuteRows;
    }
    // Rows are kept in dayRows order within the inclusive range, and any ordering on the page is
    // the site's own.
    std::vector<DayRow> days(const Date& from, const Date& to) override {
        std::vector<DayRow> found;
        for (const DayRow& row : dayRows)
            if (row.day >= from && row.day <= to) found.push_back(row);
        return found;
    }
    // hitRateOf judges the same rows the table shows, so the page's hit rate and its table agree.
    HitRate hitRate() override { return hitRateOf(dayRows); }
    SpanExtremes extremes(const Date& from, const Date& to) override {
        extremeSpans.emplace_back(from, to);
        return spanExtremes;
    }
    std::vector<MonthFrost> frostDays(const Date& from, const Date& to) override {
        frostSpans.emplace_back(from, to);
        return frost;
    }
    std::int64_t databaseBytes() override { return 123456; }
    std::vector<StoredSensor> sensors() override { return storedSensors; }
    std::vector<StoredUpload> uploads() override { return storedUploads; }
    std::map<SeriesQuantity, std::vector<MinuteRow>> sensorMinutes(const std::string& name, std::int64_t from,
                                                                   std::int64_t to) override {
        sensorSpans.push_back({name, from, to});
        return sensorRows.count(name) ? sensorRows.at(name) : std::map<SeriesQuantity, std::vector<MinuteRow>>{};
    }
    std::vector<ChartPoint> sensorSeries(const std::string& name, SeriesQuantity quantity,
                                         const SeriesPlan& plan) override {
        seriesAsked.emplace_back(name, quantity);
        return {{plan.from, 2050, 2150, 2100}};
    }
    // frostAsked grows once per worked-out fit, which is how the cache test counts recomputations.
    std::vector<FrostNight> frostNights(int eveningMinute, const std::string& dewPointSensor) override {
        frostAsked.emplace_back(eveningMinute, dewPointSensor);
        return nights;
    }
    // newestNight reads nights.front(), so the tests insert each newer night at the front.
    std::optional<std::pair<Date, std::int32_t>> newestNight() override {
        if (nights.empty()) return std::nullopt;
        return std::pair(dateOfKey(nights.front().day), static_cast<std::int32_t>(nights.front().minimum));
    }

    bool failing = false;
    std::vector<StoredSensor> storedSensors;
    std::vector<StoredUpload> storedUploads;
    std::map<std::string, std::map<SeriesQuantity, std::vector<MinuteRow>>> sensorRows;
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> sensorSpans;
    std::vector<std::pair<std::string, SeriesQuantity>> seriesAsked;
    std::vector<SeriesPlan> plans;
    std::vector<std::pair<std::int64_t, std::int64_t>> minuteSpans;
    std::vector<MinuteRow> minuteRows;
    std::vector<DayRow> dayRows;
    std::vector<std::pair<Date, Date>> extremeSpans, frostSpans;
    SpanExtremes spanExtremes;
    std::vector<MonthFrost> frost;
    std::vector<FrostNight> nights;
    std::vector<std::pair<int, std::string>> frostAsked;
};

// day builds a DayRow whose sixth field repeats t13 and whose last flag is set exactly when
// nightLo is present.
DayRow day(Date date, std::int32_t lo, std::int32_t hi, std::int32_t t13, std::int32_t t21,
           std::optional<std::int32_t> nightLo) {
    return {date, lo, hi, t13, t21, t13, nightLo, nightLo.has_value()};
}

class SiteTest : public ::testing::Test {
protected:
    // The live reading is -2, and the three day rows give the table one hit, one miss and one day
    // with no night yet.
    void SetUp() override {
        test::useKyivTime();
        live.readings = {-2, 10, 2};
        live.readingSeen = true;
        live.status = {std::string("датчик активен"_cp), std::string("Varkel активен"_cp), true, true};
        live.channels.chanS = {0, 0, 1, 0, 0, 0, 0, 1};
        live.channels.chanU = {0, 0, 1, 0, 0, 0, 0, 0};
        // 13:00 10°, 21:00 2°: "frost possible".
        source.dayRows = {day({2024, 3, 27}, -5, 8, 10, 2, -1),  // hit
                          day({2024, 3, 28}, -1, 9, 10, 2, 3),   // miss
                          day({2024, 3, 30}, 0, 11, 10, 2, std::nullopt)};
    }

    // answer passes the fixed now, default frost settings and no cache, so every page asks for the
    // frost fit afresh.
    std::string answer(const std::string& request) { return historyAnswer(request, {source, live, now, {}}); }

    // The body is everything after the first blank line, which ends the headers.
    static std::string body(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

    MemorySource source;
    LiveState live;
    // This is t0 + 37 of the recording tests, inside the minute that starts at 20:59.
    std::int64_t now = 1711825177;  // 2024-03-30 20:59:37 local
};

// Content-Length must equal the body's size. The regex rejects scripts, src attributes, absolute
// or protocol-relative links, @import and url(, so the page loads nothing else.
TEST_F(SiteTest, ThePageIsSelfContainedHtmlWithFourChartsTheTableAndTheHitRate) {
    const std::string page = answer("GET / HTTP/1.1\r\nHost: station\r\n\r\n");
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             std::to_string(body(page).size()) + "\r\n";
    ASSERT_EQ(page.rfind(head, 0), 0u);
    const std::string html = body(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
    EXPECT_FALSE(
        std::regex_search(html, std::regex("<script|src=|href=\"(https?:)?//|@import|url\\(", std::regex::icase)));
    ASSERT_EQ(source.plans.size(), 4u);
    // Each of the four charts asks for at most kMaxChartPoints buckets. The year chart is asked
    // last, by day, from local midnight of the day after the one a year back, up to now.
    for (const SeriesPlan& plan : source.plans) EXPECT_LE((plan.to - plan.from) / plan.bucket, kMaxChartPoints);
    // The year: a point per local day, from the day after the one a year ago.
    const SeriesPlan& year = source.plans.back();
    EXPECT_EQ(year.source, Resolution::day);
    EXPECT_EQ(year.from, utcAtLocal({2023, 4, 1}, 0));
    EXPECT_EQ(year.to, now);
    EXPECT_NE(html.find("<h1>-2 °C</h1><p>датчик активен · Varkel активен · 30.03.2024 20:59</p>"), std::string::npos);
    // Newest day first; no row for a day without data.
    const std::regex rows("<tr><td>(\\d\\d\\.\\d\\d)</td>.*?</tr>");
    std::vector<std::string> days;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), rows); it != std::sregex_iterator(); ++it)
        days.push_back((*it)[1]);
    // The rows run newest first even though dayRows is oldest first, and the day without a row is
    // skipped.
    EXPECT_EQ(days, (std::vector<std::string>{"30.03", "28.03", "27.03"}));
    EXPECT_NE(html.find("<th>Прогноз в 21:00</th><th>Ночью мин</th><th>Оправдался</th>"), std::string::npos);
    EXPECT_NE(html.find("<td>3°</td><td class=\"miss\">нет</td>"), std::string::npos);
    EXPECT_NE(html.find("заморозки возможны...</td><td>-1°</td><td class=\"hit\">да</td>"), std::string::npos);
    // The first row's night of -1 is a hit and the second's 3 a miss. The third has no night yet
    // and is not judged, giving 1 of 2.
    EXPECT_NE(html.find("оправдался в 1 из 2 ночей (50 %)"), std::string::npos);
    // Extremes of today, 7, 30 and 365 local days; the records over all; 12 months of frost days.
    EXPECT_EQ(source.extremeSpans, (std::vector<std::pair<Date, Date>>{{{2024, 3, 30}, {2024, 3, 30}},
                                                                       {{2024, 3, 24}, {2024, 3, 30}},
                                                                       {{2024, 3, 1}, {2024, 3, 30}},
                                                                       {{2023, 4, 1}, {2024, 3, 30}},
                                                                       {{1970, 1, 1}, {9999, 12, 31}}}));
    // The frost months cover the same 365 local days as the year's extremes. Those extreme spans
    // all end today and start 0, 6, 29 and 364 days before it, and the records span covers every
    // date a Date can hold.
    EXPECT_EQ(source.frostSpans, (std::vector<std::pair<Date, Date>>{{{2023, 4, 1}, {2024, 3, 30}}}));
    for (const char* id : {"id=\"extremes\"", "id=\"records\"", "id=\"frost\"", "class=\"hv\""})
        EXPECT_NE(html.find(id), std::string::npos) << id;
}

// Before the day's captures, without a thermometer or before its first
// report, the header says nothing rather than 0.
TEST_F(SiteTest, TheHeaderShowsOnlyWhatWasMeasuredToday) {
    // The heading shows a dash unless the sensor is present and has reported. Captures and rows
    // from yesterday are ignored. A 21:00 capture seen live fills the line before the day row
    // stores it, and the verdict stays unknown until both values are there.
    const Date today{2024, 3, 30}, yesterday{2024, 3, 29};
    // row builds a DayRow with only the day, t13 and t21 set.
    const auto row = [](Date d, std::optional<std::int32_t> t13, std::optional<std::int32_t> t21) {
        DayRow r;
        r.day = d;
        r.t13 = t13;
        r.t21 = t21;
        return r;
    };
    const struct {
        const char* what;
        bool present, seen;
        std::optional<Capture> live13, live21;
        std::vector<DayRow> rows;
        const char* heading;
        const char* forecast;
    } cases[] = {
        {"at the start", false, false, {}, {}, {}, "<h1>—</h1>", "(13:00 —, 21:00 —): неизвестен"},
        {"present, no report yet", true, false, {}, {}, {}, "<h1>—</h1>", "(13:00 —, 21:00 —): неизвестен"},
        {"unplugged after a report", false, true, {}, {}, {}, "<h1>—</h1>", "(13:00 —, 21:00 —): неизвестен"},
        {"yesterday's captures are not today's",
         true,
         true,
         Capture{yesterday, 13, 10},
         Capture{yesterday, 21, 2},
         {row(yesterday, 10, 2)},
         "<h1>-2 °C</h1>",
         "(13:00 —, 21:00 —): неизвестен"},
        {"13:00 stored, 21:00 not yet",
         true,
         true,
         {},
         {},
         {row(today, 10, std::nullopt)},
         "<h1>-2 °C</h1>",
         "(13:00 10°, 21:00 —): неизвестен"},
        {"both stored",
         true,
         true,
         {},
         {},
         {row(today, 10, 2)},
         "<h1>-2 °C</h1>",
         "(13:00 10°, 21:00 2°): заморозки возможны..."},
        {"21:00 seen before it is stored",
         true,
         true,
         {},
         Capture{today, 21, 2, 10},
         {row(today, 10, std::nullopt)},
         "<h1>-2 °C</h1>",
         "(13:00 10°, 21:00 2°): заморозки возможны..."},
    };
    for (const auto& c : cases) {
        live.status.sensorPresent = c.present;
        live.readingSeen = c.seen;
        live.capture13 = c.live13;
        live.capture21 = c.live21;
        source.dayRows = c.rows;
        const std::string html = body(answer("GET / HTTP/1.0\r\n\r\n"));
        EXPECT_NE(html.find(c.heading), std::string::npos) << c.what;
        EXPECT_NE(html.find(std::string("<p>Прогноз на ночь ") + c.forecast + "</p>"), std::string::npos) << c.what;
    }
}

// Fahrenheit is C × 1.8 + 32 with one decimal: -2 becomes 28.4, 10 becomes 50.0, 2 becomes 35.6,
// -5 becomes 23.0, 11 becomes 51.8, and 100 becomes 212.0. -40 is the same on both scales. The
// tooltip mean -1.0 becomes 30.2, and the grid's lowest line is labelled 24. mode=1 gives the page
// that no mode gives.
TEST_F(SiteTest, ModeTwoSwitchesTheWholePageToFahrenheit) {
    source.spanExtremes = {Extreme{-5, {2024, 3, 30}, utcAtLocal({2024, 3, 30}, 4, 12)},
                           Extreme{11, {2024, 3, 30}, utcAtLocal({2024, 3, 30}, 14, 3)}};
    source.dayRows.push_back(day({2024, 3, 29}, -40, 100, 10, 2, std::nullopt));
    const std::string f = body(answer("GET /?mode=2 HTTP/1.0\r\n\r\n"));
    const std::string c = body(answer("GET /?mode=1 HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(c, body(answer("GET / HTTP/1.0\r\n\r\n")));
    const struct {
        const char* celsius;
        const char* fahrenheit;
    } cases[] = {
        {"<h1>-2 °C</h1>", "<h1>28.4 °F</h1>"},
        {"<nav><b>°C</b> · <a href=\"/?mode=2\">°F</a></nav>", "<nav><a href=\"/?mode=1\">°C</a> · <b>°F</b></nav>"},
        {"(13:00 10°, 21:00 2°)", "(13:00 50.0°, 21:00 35.6°)"},
        {"<td>-5° <small>04:12</small></td><td>11° <small>14:03</small></td>",
         "<td>23.0° <small>04:12</small></td><td>51.8° <small>14:03</small></td>"},
        {"Самая высокая: <b>11°</b> 30.03.2024 14:03", "Самая высокая: <b>51.8°</b> 30.03.2024 14:03"},
        {"<td>29.03</td><td>-40°</td><td>100°</td>", "<td>29.03</td><td>-40.0°</td><td>212.0°</td>"},
        {"минимум ниже 0 °C", "минимум ниже 32 °F"},
        // The charts' grid and tooltips: -4 to 2 °C is 24.8 to 35.6 °F.
        {">-4°</text>", ">24°</text>"},
        {": -3°…2°, ср. -1.0°<", ": 26.6°…35.6°, ср. 30.2°<"},
    };
    for (const auto& k : cases) {
        EXPECT_NE(c.find(k.celsius), std::string::npos) << k.celsius;
        EXPECT_NE(f.find(k.fahrenheit), std::string::npos) << k.fahrenheit;
    }
}

// The section asks for the nights at the warning's time with the shown
// sensor's dew point, judges the table by the day rows' 21:00 forecasts
// against the limit, and shows tonight's outlook only on its own day.
TEST_F(SiteTest, TheFrostForecastSectionJudgesTheStoredNightsWithTheirDayRows) {
    // Only the second sensor is shown, so the fit is asked with its name as the dew-point sensor
    // and at the evening minute 17:30 from the context's frost settings.
    live.sensors = {{"hid-b", "Дом", true, false, 2100, 4000, 700}, {"w1-a", "Сад", true, true, -200, 8000, -500}};
    // 14 nights up to the 29th on the line minimum = T − 5: the 27th's −1 is
    // a frost at 1.5 °C, the 28th's 3 is not; the table said frost on both.
    for (int i = 0; i < 14; ++i) {
        // Rounds 11 and 12 get T of 4 and 8. Their minimums, T - 5, are -1 and 3, the nights the
        // day rows judge.
        const double t = i == 11 ? 4 : i == 12 ? 8 : i;
        // Inserting at the front leaves the nights newest first, which is what newestNight reads.
        source.nights.insert(source.nights.begin(), FrostNight{t, t - 3 + i % 3, t - 5, 20240316 + i});
    }
    // -46 and 120 hundredths print as -0.5 and ± 1.2. The outlook is three hours old, so it counts
    // as tonight's.
    live.outlook = FrostOutlook{-46, 120, 150, true, now - 3 * 3600};
    const SiteContext context{source, live, now, {17 * 60 + 30, 150}};
    const std::string html = body(historyAnswer("GET / HTTP/1.0\r\n\r\n", context));
    EXPECT_EQ(source.frostAsked, (std::vector<std::pair<int, std::string>>{{17 * 60 + 30, "w1-a"}}));
    // Every minimum lies on T - 5, so the fit's error is ± 0.0 and all 14 nights are judged right.
    // The table row counts only the two day rows that have a night.
    for (const char* expected : {"Минимум этой ночи по прогнозу: -0.5° (± 1.2°), заморозок ожидается.",
                                 "Подгонка по 14 ночам, с точкой росы: ошибка ± 0.0°",
                                 "<tr><td>по вечерам (подгонка)</td><td>14</td><td>14</td><td>100 %</td></tr>",
                                 "<tr><td>по таблице 13:00/21:00</td><td>2</td><td>1</td><td>50 %</td></tr>",
                                 "оправдался в 1 из 2 ночей (50 %)"})
        EXPECT_NE(html.find(expected), std::string::npos) << expected;

    // Yesterday's outlook is not tonight's.
    live.outlook->utcSeconds = now - 24 * 3600;
    // A day-old outlook is not shown. The page instead names the evening minute from the settings,
    // when tonight's will come.
    const std::string later = body(historyAnswer("GET / HTTP/1.0\r\n\r\n", context));
    EXPECT_NE(later.find("Прогноз минимума на эту ночь — после 17:30."), std::string::npos);
}

// Kept for the day and the newest night; without a cache, asked every time.
TEST_F(SiteTest, TheFrostSkillIsWorkedOutAgainOnlyForANewDayANewNightOrOtherSettings) {
    for (int i = 0; i < 14; ++i)
        source.nights.insert(source.nights.begin(), FrostNight{i * 1.0, {}, i - 5.0, 20240316 + i});
    // With the cache, the fit is asked again only when the local day, the newest night, the frost
    // settings or the sensor list changes. Each change below adds one ask, for 5 in all. The last
    // ask uses the 18:00 evening of the default settings and the one shown sensor.
    FrostSkillCache cache;
    SiteContext context{source, live, now, {}, &cache};
    const auto ask = [&] { return body(historyAnswer("GET / HTTP/1.0\r\n\r\n", context)); };
    const std::string first = ask();
    EXPECT_NE(first.find("Подгонка по 14 ночам"), std::string::npos);
    EXPECT_EQ(ask(), first);
    EXPECT_EQ(source.frostAsked.size(), 1u);

    source.nights.insert(source.nights.begin(), FrostNight{20, {}, 15, 20240330});  // the night closed
    EXPECT_NE(ask().find("Подгонка по 15 ночам"), std::string::npos);
    EXPECT_EQ(source.frostAsked.size(), 2u);
    context.nowUtc += 24 * 3600;
    ask();
    context.frost.limitCenti = -100;
    ask();
    live.sensors = {{"w1-a", "Сад", true, true, -200, 8000, -500}};
    ask();
    EXPECT_EQ(source.frostAsked.size(), 5u);
    EXPECT_EQ(source.frostAsked.back(), (std::pair<int, std::string>{18 * 60, "w1-a"}));

    // Without a cache, each answer asks again, so two more asks make 7.
    context.frostCache = nullptr;
    ask();
    ask();
    EXPECT_EQ(source.frostAsked.size(), 7u);
}

TEST_F(SiteTest, MinuteExportsCoverTheLocalDaysAskedEvenWithAClockChange) {
    // The asked day runs from local midnight at +02:00 to the next one at +03:00: 1711918800 -
    // 1711836000 = 82800 s, 23 hours. Each CSV row gets its own offset, and lines end in CR LF.
    source.minuteRows = {{1711836000, -1, 2, 0, 12}, {1711846800, -3, -3, -3, 1}};
    const std::string csv = answer("GET /history.csv?from=2024-03-31&to=2024-03-31 HTTP/1.0\r\n\r\n");
    // Local midnight +02:00 to the next local midnight +03:00: 23 hours.
    ASSERT_EQ(source.minuteSpans.back(), (std::pair<std::int64_t, std::int64_t>{1711836000, 1711918800}));
    EXPECT_NE(csv.find("Content-Type: text/csv; charset=utf-8\r\n"), std::string::npos);
    EXPECT_EQ(body(csv),
              "time,min,max,last,count\r\n"
              "2024-03-31T00:00:00+02:00,-1,2,0,12\r\n"
              "2024-03-31T04:00:00+03:00,-3,-3,-3,1\r\n");
    const std::string json = answer("GET /history.json?from=2024-03-31&to=2024-03-31 HTTP/1.0\r\n\r\n");
    EXPECT_NE(json.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(body(json),
              "{\"from\":\"2024-03-31\",\"to\":\"2024-03-31\",\"minutes\":["
              "{\"time\":\"2024-03-31T00:00:00+02:00\",\"min\":-1,\"max\":2,\"last\":0,\"count\":12},"
              "{\"time\":\"2024-03-31T04:00:00+03:00\",\"min\":-3,\"max\":-3,\"last\":-3,\"count\":1}]}");
}

// The range leaves out the earlier hit row, and the day with no row is absent. The newest day has
// no night yet, so its night_min and verdict are empty. The forecast text is quoted, and
// frost_forecast is 1 in CSV and true in JSON.
TEST_F(SiteTest, DayExportsGiveTheForecastItsNightAndTheVerdict) {
    const std::string csv = body(answer("GET /history.csv?daily=1&from=2024-03-28&to=2024-03-30 HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(csv,
              "date,min,max,t13,t21,forecast,frost_forecast,night_min,verdict\r\n"
              "2024-03-28,-1,9,10,2,\"заморозки возможны...\",1,3,miss\r\n"
              "2024-03-30,0,11,10,2,\"заморозки возможны...\",1,,\r\n");
    const std::string json = body(answer("GET /history.json?daily=1&from=2024-03-27&to=2024-03-27 HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(json,
              "{\"from\":\"2024-03-27\",\"to\":\"2024-03-27\",\"days\":[{\"date\":\"2024-03-27\",\"min\":-5,"
              "\"max\":8,\"t13\":10,\"t21\":2,\"forecast\":\"заморозки возможны...\",\"frost_forecast\":true,"
              "\"night_min\":-1,\"verdict\":\"hit\"}]}");
}

// liveSensor fills SensorReading in field order: name, label, present, shown, then the three
// values in hundredths.
SensorReading liveSensor(std::string name, std::string label, bool present, bool shown,
                         std::optional<std::int32_t> celsius, std::optional<std::int32_t> percent = std::nullopt,
                         std::optional<std::int32_t> dewPoint = std::nullopt) {
    return {std::move(name), std::move(label), present, shown, celsius, percent, dewPoint};
}

// One sensor, the station's own, known now and stored: every answer is the
// one the station gave before there were several sensors.
TEST_F(SiteTest, WithOneSensorThePageAndTheExportsAreAsWithoutSensors) {
    // Adding one shown live sensor that is also the only stored one must leave every answer byte
    // for byte the same, and no per-sensor series may be asked.
    const char* requests[] = {"GET / HTTP/1.0\r\n\r\n", "GET /?mode=2 HTTP/1.0\r\n\r\n",
                              "GET /history.csv HTTP/1.0\r\n\r\n", "GET /history.json?daily=1 HTTP/1.0\r\n\r\n"};
    std::vector<std::string> before;
    for (const char* request : requests) before.push_back(answer(request));
    live.sensors = {liveSensor("hid-0000-0003-1", "hid-0000-0003-1", true, true, -200)};
    source.storedSensors = {{"hid-0000-0003-1", "hid-0000-0003-1", {SeriesQuantity::temperature}}};
    for (std::size_t i = 0; i < std::size(requests); ++i) EXPECT_TRUE(answer(requests[i]) == before[i]) << requests[i];
    EXPECT_TRUE(source.seriesAsked.empty());
}

// Publishing that is off, or has every target off, leaves the page as it
// was; a target that is on, or one with a stored success, is listed just
// before the footer.
TEST_F(SiteTest, TheUploadListComesBeforeTheFooterOnlyWhenThereIsATargetToList) {
    // Both targets are off and have no stored success, so the page must not change at all.
    const std::string before = answer("GET / HTTP/1.0\r\n\r\n");
    live.uploads = {{"microblog", "Микроблог", false, std::nullopt, false},
                    {"wu", "Weather Underground", false, std::nullopt, false}};
    EXPECT_TRUE(answer("GET / HTTP/1.0\r\n\r\n") == before) << "a target that is off is not listed";

    // wu is off but has a stored success, so it is listed with that success's local time. The
    // microblog target is on and its last try failed, so it shows that it has never sent and a
    // bold error.
    source.storedUploads = {{"wu", "Weather Underground", 1711775220}};  // 2024-03-30 07:07 local
    live.uploads[0].on = true;
    live.uploads[0].lastFailed = true;
    const std::string page = body(answer("GET / HTTP/1.0\r\n\r\n"));
    const auto section = page.find("<h2>Отправка данных</h2>");
    ASSERT_NE(section, std::string::npos);
    EXPECT_LT(section, page.find("<footer>"));
    EXPECT_GT(section, page.find("Прогноз заморозков оправдался"));
    const std::string rows = page.substr(section, page.find("</section>", section) - section);
    EXPECT_NE(rows.find("<tr><td>Микроблог</td><td>ещё не было</td><td><b>ошибка</b></td></tr>"
                        "<tr><td>Weather Underground</td><td>30.03.2024 07:07</td><td></td></tr>"),
              std::string::npos)
        << rows;
}

// The per-sensor sections go just before the closing tags, so the page without sensors, minus
// those tags, stays a prefix. Series are asked for live sensors in list order, for each quantity
// they have, then for stored sensors that are not live. Labels are HTML-escaped in headings and
// chart titles.
TEST_F(SiteTest, WithSeveralSensorsThePageEndsWithAChartSectionForEach) {
    const std::string without = body(answer("GET / HTTP/1.0\r\n\r\n"));
    live.sensors = {liveSensor("hid-0000-0003-1", "hid-0000-0003-1", true, true, -200),
                    liveSensor("temper-1-a-internal", "Теплица <юг>", true, false, 2150, 4550, 880)};
    source.storedSensors = {{"w1-28-b", "Погреб", {SeriesQuantity::temperature}}};  // unplugged, still stored
    const std::string html = body(answer("GET / HTTP/1.0\r\n\r\n"));
    const std::string beforeEnd = without.substr(0, without.size() - std::string("</body></html>").size());
    ASSERT_EQ(html.rfind(beforeEnd, 0), 0u) << "the page as it was comes first";
    const std::string sections = html.substr(beforeEnd.size());
    EXPECT_EQ(source.seriesAsked,
              (std::vector<std::pair<std::string, SeriesQuantity>>{{"hid-0000-0003-1", SeriesQuantity::temperature},
                                                                   {"temper-1-a-internal", SeriesQuantity::temperature},
                                                                   {"temper-1-a-internal", SeriesQuantity::humidity},
                                                                   {"temper-1-a-internal", SeriesQuantity::dewPoint},
                                                                   {"w1-28-b", SeriesQuantity::temperature}}));
    for (const char* part : {"<section class=\"sensor\"><h2>hid-0000-0003-1</h2>", "<h2>Теплица &lt;юг&gt;</h2>",
                             "<title>Теплица &lt;юг&gt;: Влажность, последние 24 часа</title>", "<h2>Погреб</h2>"})
        EXPECT_NE(sections.find(part), std::string::npos) << part;
    EXPECT_NE(sections.find("<h2>Погреб</h2><h3>Температура, последние 24 часа</h3><svg"), std::string::npos);
    // The stored hundredths are drawn as degrees, 20.5…21.5, not clamped 2050…2150.
    EXPECT_NE(sections.find("21°…22°, ср. 21.0°"), std::string::npos);
    EXPECT_EQ(sections.find("150°"), std::string::npos);
    EXPECT_NE(sections.find(">21%</text>"), std::string::npos) << "the humidity chart's grid is in %";
    EXPECT_NE(sections.find("…22 %, ср. 21.0 %"), std::string::npos);
}

// sensors.json lists live sensors first in their order, then stored ones that are not live, each
// only once. A live sensor's quantities follow the values it has, and its label is JSON-escaped.
TEST_F(SiteTest, TheSensorListAndEachSensorsMinutesInHundredths) {
    live.sensors = {liveSensor("temper-1-a-internal", "Теплица \"юг\"", true, false, 2150, 4550, 880),
                    liveSensor("w1-28-b", "Погреб", false, false, std::nullopt)};
    source.storedSensors = {{"w1-28-b", "Погреб", {SeriesQuantity::temperature}},
                            {"hwmon-old", "old", {SeriesQuantity::temperature}}};
    EXPECT_EQ(body(answer("GET /sensors.json HTTP/1.0\r\n\r\n")),
              "{\"sensors\":[{\"name\":\"temper-1-a-internal\",\"label\":\"Теплица \\\"юг\\\"\",\"present\":true,"
              "\"shown\":false,\"quantities\":[\"temperature\",\"humidity\",\"dew_point\"]},"
              "{\"name\":\"w1-28-b\",\"label\":\"Погреб\",\"present\":false,\"shown\":false,"
              "\"quantities\":[\"temperature\"]},"
              "{\"name\":\"hwmon-old\",\"label\":\"old\",\"present\":false,\"shown\":false,"
              "\"quantities\":[\"temperature\"]}]}");

    // Exports divide hundredths by 100 without trailing zeros: 2125 becomes 21.25, -5 becomes
    // -0.05 and 4550 becomes 45.5. A quantity without a row in a minute leaves empty cells, and a
    // sensor with temperature only gets five columns.
    const std::int64_t t = utcAtLocal({2024, 3, 30}, 10);
    source.sensorRows["temper-1-a-internal"] = {
        {SeriesQuantity::temperature, {{t, 2125, 2150, 2150, 2}, {t + 60, -5, 0, 0, 1}}},
        {SeriesQuantity::humidity, {{t, 4500, 4550, 4550, 2}}},
        {SeriesQuantity::dewPoint, {{t + 60, 880, 880, 880, 1}}}};
    source.sensorRows["w1-28-b"] = {{SeriesQuantity::temperature, {{t, 100, 100, 100, 1}}}};
    EXPECT_EQ(body(answer("GET /history.csv?sensor=temper-1-a-internal&from=2024-03-30 HTTP/1.0\r\n\r\n")),
              "time,min,max,last,count,humidity_min,humidity_max,humidity_last,dew_point_min,dew_point_max,"
              "dew_point_last\r\n"
              "2024-03-30T10:00:00+02:00,21.25,21.5,21.5,2,45,45.5,45.5,,,\r\n"
              "2024-03-30T10:01:00+02:00,-0.05,0,0,1,,,,8.8,8.8,8.8\r\n");
    // from alone ends the span at today, from local midnight to the next local midnight.
    EXPECT_EQ(source.sensorSpans.back(), std::make_tuple(std::string("temper-1-a-internal"),
                                                         utcAtLocal({2024, 3, 30}, 0), utcAtLocal({2024, 3, 31}, 0)));
    EXPECT_EQ(body(answer("GET /history.json?sensor=w1-28-b HTTP/1.0\r\n\r\n")),
              "{\"sensor\":\"w1-28-b\",\"label\":\"Погреб\",\"from\":\"2024-03-30\",\"to\":\"2024-03-30\","
              "\"minutes\":[{\"time\":\"2024-03-30T10:00:00+02:00\",\"min\":1,\"max\":1,\"last\":1,\"count\":1}]}");
    EXPECT_EQ(body(answer("GET /history.csv?sensor=hwmon-old HTTP/1.0\r\n\r\n")), "time,min,max,last,count\r\n");

    // A name the history does not know: a 404, never another sensor's rows.
    const std::size_t asked = source.sensorSpans.size();
    const std::string unknown = answer("GET /history.csv?sensor=w1-28-c HTTP/1.0\r\n\r\n");
    EXPECT_EQ(unknown.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
    EXPECT_EQ(body(unknown), "no sensor named w1-28-c\n");
    EXPECT_EQ(source.sensorSpans.size(), asked);
}

TEST_F(SiteTest, ErrorsAreShortPlainAnswersAndHeadHasNoBody) {
    const struct {
        const char* request;
        const char* head;
        const char* body;
    } cases[] = {
        {"GET /nothing HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found\r\n", "no such page\n"},
        {"GET /history.csv?from=2024-3-1 HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n",
         "from is not a date (YYYY-MM-DD)\n"},
        {"GET /history.csv?x%0d%0aSet-Cookie:%20a=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n",
         "unknown parameter x??Set-Cookie: a\n"},
        {"DELETE / HTTP/1.0\r\n\r\n", "HTTP/1.0 405 Method Not Allowed\r\n", "only GET and HEAD\n"},
        {"HEAD /nothing HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found\r\n", ""},
    };
    for (const auto& c : cases) {
        const std::string text = answer(c.request);
        EXPECT_EQ(text.rfind(c.head, 0), 0u) << text;
        EXPECT_EQ(body(text), c.body) << c.request;
        // A HEAD answer keeps the Content-Length of the body it leaves out, here that of "no such
        // page\n".
        EXPECT_NE(text.find("Content-Length: " + std::to_string(std::string(c.request).starts_with("HEAD")
                                                                    ? std::string("no such page\n").size()
                                                                    : std::string(c.body).size())),
                  std::string::npos);
    }
    // A FileError from the source becomes a 500 whose body is its message.
    source.failing = true;
    const std::string failed = answer("GET /history.csv HTTP/1.0\r\n\r\n");
    EXPECT_EQ(failed.rfind("HTTP/1.0 500 Internal Server Error\r\n", 0), 0u);
    EXPECT_EQ(body(failed), "history.db: disk I/O error\n");
    const std::string head = answer("HEAD / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(body(head), "");
    // HEAD / has an empty body yet does not announce a length of 0.
    EXPECT_EQ(head.find("Content-Length: 0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace nembra

namespace nembra {
namespace {

// historyMetricsText writes a single gauge in the Prometheus text format: HELP, TYPE, then the
// value in bytes.
TEST(HistoryMetrics, TheDatabaseSizeIsOneGaugeAfterTheStationsFamilies) {
    EXPECT_EQ(historyMetricsText(123456),
              "# HELP nembra_history_database_bytes Size of history.db with its write-ahead log.\n"
              "# TYPE nembra_history_database_bytes gauge\n"
              "nembra_history_database_bytes 123456\n");
}

}  // namespace
}  // namespace nembra
