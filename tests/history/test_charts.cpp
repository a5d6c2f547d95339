// Chart spans read from storage in at most 1,000 points, and the SVG made of
// them: gaps stay open, the band holds every extreme, labels are local.
#include <gtest/gtest.h>

#include <regex>

#include "history/calendar.h"
#include "history/chart.h"
#include "history/utc_clock.h"

namespace nembra {
namespace {

// The zone is set for each test and now is a fixed instant, so windows and labels do not depend on
// when the tests run.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override { test::useKyivTime(); }
    static constexpr std::int64_t now = 1711825177;  // 2024-03-30 20:59:37 local
};

// Counts the buckets covering [from, to), rounding up: 3,601 seconds in 3,600-second buckets count
// as 2 points.
std::int64_t pointsOf(const SeriesPlan& plan) { return (plan.to - plan.from + plan.bucket - 1) / plan.bucket; }

TEST_F(ChartTest, EverySpanStaysWithinAThousandPointsOfWholeRows) {
    const struct {
        ChartSpan span;
        Resolution source;
        std::int64_t bucket;
    } cases[] = {{ChartSpan::day, Resolution::minute, 120},
                 {ChartSpan::week, Resolution::minute, 660},
                 {ChartSpan::month, Resolution::hour, 3600},
                 {ChartSpan::year, Resolution::hour, 9 * 3600}};
    // For a span of 86400 s, 120-second buckets give 720 points; 9-hour buckets over 365 days give
    // about 974. Both are under the limit.
    for (const auto& c : cases) {
        const auto [from, to] = spanWindow(c.span, now);
        const SeriesPlan plan = planSeries(from, to);
        EXPECT_EQ(plan.source, c.source);
        EXPECT_EQ(plan.bucket, c.bucket);
        EXPECT_LE(pointsOf(plan), kMaxChartPoints);
        // A plan starts on a whole row of its source: a minute boundary for minute rows, an hour
        // boundary for hour rows. It may start before the asked-for start, never after it, and it
        // keeps the end.
        EXPECT_EQ(plan.from % (c.source == Resolution::hour ? 3600 : 60), 0);
        EXPECT_LE(plan.from, from);
        EXPECT_EQ(plan.to, to);
    }
    // Spans grow about threefold per step (1, 10, 37, ...) up to twenty years, so many bucket
    // sizes are tried against the point limit and the row grid.
    for (std::int64_t span = 1; span < 20LL * 365 * 86400; span = span * 3 + 7) {
        const SeriesPlan plan = planSeries(now - span, now);
        EXPECT_LE(pointsOf(plan), kMaxChartPoints) << span;
        EXPECT_EQ(plan.bucket % (plan.source == Resolution::hour ? 3600 : 60), 0) << span;
    }
}

// The search resumes one character after each find, so overlapping occurrences count too.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(ChartTest, AGapSplitsTheLineAndALonePointIsADot) {
    const auto [from, to] = spanWindow(ChartSpan::day, now);
    const ChartSpec spec{ChartSpan::day, "24 <часа>", planSeries(from, to)};
    const std::int64_t b = spec.plan.bucket, t = spec.plan.from;
    // Three buckets in a row, then buckets 10 and 11, then a lone point at 50. Each run of two or
    // more points gets one move (2 M) and one segment per step inside it (2 + 1 = 3 L). The lone
    // point becomes the only circle.
    const std::vector<ChartPoint> points = {{t, -3, 1, -1},         {t + b, -2, 2, 0},     {t + 2 * b, -1, 3, 1},
                                            {t + 10 * b, 4, 6, 5},  {t + 11 * b, 5, 7, 6},  // after a gap
                                            {t + 50 * b, -9, 12, 2}};                       // alone
    const std::string svg = svgChart(spec, points);
    const std::smatch line = [&] {
        std::smatch m;
        std::regex_search(svg, m, std::regex("class=\"line\" d=\"([^\"]*)\""));
        return m;
    }();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(count(line[1], "M"), 2);
    EXPECT_EQ(count(line[1], "L"), 3);
    EXPECT_EQ(count(svg, "<circle"), 1);
    // The title is escaped for XML, so the angle brackets in the spec's text appear as entities.
    EXPECT_NE(svg.find("<title>24 &lt;часа&gt;</title>"), std::string::npos);
    // The grid covers -9 to 12 in steps of 5.
    EXPECT_NE(svg.find(">-10°<"), std::string::npos);
    EXPECT_NE(svg.find(">15°<"), std::string::npos);
    // The range -9 to 12 contains 0, and exactly one zero line is drawn for it.
    EXPECT_EQ(count(svg, "class=\"zero\""), 1);
}

// A glitched report once stored (00 00 00 00 80 decodes to 2,147,483,373 °C)
// must neither blow up the grid nor squash a year of readings into a line.
TEST_F(ChartTest, AnyStoredValueGivesASmallChartWithinItsBox) {
    // Each case places one extreme point between two ordinary ones on the year chart. The extremes
    // include the value from the comment above, the int32 minimum, ±1e300, a flat 1000 and a
    // narrow 12 to 13.
    const auto [from, to] = spanWindow(ChartSpan::year, now);
    const ChartSpec spec{ChartSpan::year, "Год", planSeries(from, to)};
    const std::int64_t b = spec.plan.bucket, t = spec.plan.from;
    const struct {
        double lo, hi;
        const char* top;  // the highest grid label
    } cases[] = {{-5, 2147483373.0, ">150°<"},
                 {-2147483648.0, 20, ">20°<"},
                 {-1e300, 1e300, ">150°<"},
                 {1000, 1000, ">150°<"},
                 {12, 13, ">15°<"}};
    // Huge or equal bounds still give at most kMaxGridLines lines, an SVG under 4,000 bytes and a
    // top label no higher than 150°. A narrow range such as 12 to 13 keeps its own scale up to
    // 15°.
    for (const auto& c : cases) {
        const std::vector<ChartPoint> points = {{t, -4, 3, 0}, {t + b, c.lo, c.hi, c.hi}, {t + 2 * b, -3, 4, 1}};
        const std::string svg = svgChart(spec, points);
        EXPECT_LE(count(svg, "class=\"grid\"") + count(svg, "class=\"zero\""), kMaxGridLines) << c.hi;
        EXPECT_LT(svg.size(), 4000u) << c.hi;
        EXPECT_NE(svg.find(c.top), std::string::npos) << c.hi;
        // Every drawn y stays inside the 200-high box.
        const std::regex number("[ML][0-9.]+,(-?[0-9.]+)");
        for (std::sregex_iterator it(svg.begin(), svg.end(), number), end; it != end; ++it) {
            const double y = std::stod((*it)[1]);
            EXPECT_GE(y, 0) << c.hi;
            EXPECT_LE(y, 200) << c.hi;
        }
    }
}

// With no points the chart says so in its text and draws no circle.
TEST_F(ChartTest, NoPointsGiveAnEmptyChartThatSaysSo) {
    const auto [from, to] = spanWindow(ChartSpan::year, now);
    const std::string svg = svgChart({ChartSpan::year, "Год", planSeries(from, to)}, {});
    EXPECT_NE(svg.find("нет данных"), std::string::npos);
    EXPECT_EQ(svg.find("<circle"), std::string::npos);
}

// Every point has an invisible strip over its bucket with its tooltip, in
// the page's unit; a day of the year chart is one point, even of 25 hours.
TEST_F(ChartTest, EachPointHasAStripWithItsValuesAndDaysOf25HoursStayJoined) {
    // A year chart of daily points in Fahrenheit around the autumn clock change, with three days
    // in a row. The middle day has 25 hours.
    const auto [from, to] = spanWindow(ChartSpan::year, utcAtLocal({2024, 10, 30}, 12));
    const ChartSpec spec{ChartSpan::year, "Год", planDailySeries(from, to), Unit::fahrenheit};
    std::vector<ChartPoint> points;
    for (Date day{2024, 10, 26}; day < Date{2024, 10, 29}; day = addDays(day, 1))
        points.push_back({utcAtLocal(day, 0), -3, 2, -1.25});
    const std::string svg = svgChart(spec, points);
    EXPECT_EQ(count(svg, "<rect"), 3);
    EXPECT_EQ(count(svg, "<circle"), 0) << "27.10 has 25 hours and is still the next day";
    // -3 °C is 26.6 °F and 2 °C is 35.6 °F. The mean -1.25 °C is 29.75 °F, shown to one decimal as
    // 29.8°.
    EXPECT_NE(svg.find("<title>27.10.2024: 26.6°…35.6°, ср. 29.8°</title>"), std::string::npos);
    const struct {
        ChartSpan span;
        ChartPoint point;
        Unit unit;
        const char* title;
    } cases[] = {
        {ChartSpan::day,
         {utcAtLocal({2024, 3, 30}, 20, 58), -3, 2, -1.44},
         Unit::celsius,
         "30.03 20:58: -3°…2°, ср. -1.4°"},
        {ChartSpan::month,
         {utcAtLocal({2024, 3, 31}, 4), 1e9, 1e9, 1e9},
         Unit::celsius,
         "31.03 04:00: 150°…150°, ср. 150.0°"},
        {ChartSpan::year, {utcAtLocal({2024, 3, 31}, 0), -3, 2, -1}, Unit::celsius, "31.03.2024: -3°…2°, ср. -1.0°"},
    };
    // Day titles give the date and minute, month titles the date and hour, and year titles the
    // full date. A value of 1e9 is shown as 150, and the mean keeps one decimal, so -1.44 shows as
    // -1.4.
    for (const auto& c : cases) EXPECT_EQ(pointTitle(c.span, c.point, c.unit), c.title);
}

TEST_F(ChartTest, TimeLabelsAreLocalAcrossAClockChange) {
    // 2024-03-30 08:59:37 to 2024-03-31 09:59:37, 23 hours later on the
    // clocks: 03:00 never happened that night.
    const std::int64_t morning = now + 12 * 3600;
    std::vector<std::string> texts;
    // Labels fall every three hours on the wall clock. The 03:00 that never happened is skipped,
    // so 00:00 is followed by 06:00.
    for (const auto& [t, text] : timeLabels(ChartSpan::day, morning - 86400, morning)) texts.push_back(text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"09:00", "12:00", "15:00", "18:00", "21:00", "00:00", "06:00", "09:00"}));
    std::vector<std::string> months;
    // Twelve month labels, starting with the first month after a year back. Counting from April,
    // index 9 is January, and its label is the year rather than the month's name.
    for (const auto& [t, text] : timeLabels(ChartSpan::year, now - 365 * 86400, now)) months.push_back(text);
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front(), "апр");
    EXPECT_EQ(months[9], "2024");
}

}  // namespace
}  // namespace nembra
