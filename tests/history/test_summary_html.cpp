// The page's summing-up sections and its units, built from values in memory.
#include <gtest/gtest.h>

#include "history/summary_html.h"
#include "history/utc_clock.h"

namespace nembra {
namespace {

class SummaryHtmlTest : public ::testing::Test {
protected:
    // Each test runs in the Kyiv zone, so the local times and month boundaries the sections print
    // are read at +02:00 or +03:00.
    void SetUp() override { test::useKyivTime(); }
};

// Celsius prints whole degrees, while Fahrenheit prints one decimal: -18 °C gives -32.4 + 32 =
// -0.4 °F.
TEST_F(SummaryHtmlTest, UnitsRoundAsTheThermometerPageDoes) {
    const struct {
        std::int32_t celsius;
        const char *c, *f;
    } cases[] = {{-5, "-5°", "23.0°"},
                 {0, "0°", "32.0°"},
                 {-40, "-40°", "-40.0°"},
                 {37, "37°", "98.6°"},
                 {-18, "-18°", "-0.4°"}};
    for (const auto& k : cases) {
        EXPECT_EQ(degrees(k.celsius, Unit::celsius), k.c);
        EXPECT_EQ(degrees(k.celsius, Unit::fahrenheit), k.f);
    }
    EXPECT_EQ(meanDegrees(-0.04, Unit::celsius), "0.0°");  // never "-0.0"
    // -1.45 °C times 1.8 is -2.61, plus 32 is 29.39, which rounds to 29.4.
    EXPECT_EQ(meanDegrees(-1.45, Unit::fahrenheit), "29.4°");
}

TEST_F(SummaryHtmlTest, ExtremesSayWhenAsPreciselyAsTheSpanNeeds) {
    const Date day{2024, 3, 30};
    // This is 04:12 local on the day before the spring clock change, so the zone is still at
    // +02:00; the maximum falls one hour later, at 05:12.
    const std::int64_t at = utcAtLocal(day, 4, 12);
    const SpanExtremes known{Extreme{-5, day, at}, Extreme{11, day, at + 3600}};
    const SpanExtremes pruned{Extreme{-5, day, std::nullopt}, Extreme{11, day, std::nullopt}};
    // The four spans read as today, 7, 30 and 365 days. The empty last span gives muted dashes,
    // and the longer spans need more of the date to say when.
    const std::string html = extremesSection({known, known, known, SpanExtremes{}}, Unit::celsius);
    const struct {
        const char* row;
    } cases[] = {
        {"<tr><td>Сегодня</td><td>-5° <small>04:12</small></td><td>11° <small>05:12</small></td></tr>"},
        {"<tr><td>7 дней</td><td>-5° <small>30.03 04:12</small></td><td>11° <small>30.03 05:12</small></td></tr>"},
        {"<tr><td>30 дней</td><td>-5° <small>30.03 04:12</small></td>"},
        {"<tr><td>365 дней</td><td class=\"muted\">—</td><td class=\"muted\">—</td></tr>"},
    };
    // Each row is found as a substring, so the 30-day case checks only its low cell.
    for (const auto& c : cases) EXPECT_NE(html.find(c.row), std::string::npos) << c.row;
    EXPECT_NE(extremesSection({SpanExtremes{}, SpanExtremes{}, SpanExtremes{}, known}, Unit::fahrenheit)
                  .find("<td>23.0° <small>30.03.2024 04:12</small></td>"),
              std::string::npos);
    // With no times, a record shows only its date, with the highest listed before the lowest.
    EXPECT_NE(recordsSection(pruned, Unit::celsius)
                  .find("Самая высокая: <b>11°</b> 30.03.2024<br>Самая низкая: <b>-5°</b> 30.03.2024</p>"),
              std::string::npos);
    EXPECT_NE(recordsSection({}, Unit::celsius).find("Ещё нет показаний."), std::string::npos);
}

TEST_F(SummaryHtmlTest, FrostDaysCoverTwelveMonthsNewestFirstAcrossTheYear) {
    const Date today{2024, 3, 30};
    // The first frost day is the first of the month eleven months back, so the table covers twelve
    // months with the current one included.
    EXPECT_EQ(firstFrostDay(today), (Date{2023, 4, 1}));
    EXPECT_EQ(firstFrostDay({2024, 12, 31}), (Date{2024, 1, 1}));
    // February 2024 is absent from the input, so its row shows a muted dash in the second column
    // and 0 in the third.
    const std::string html = frostSection({{2023, 4, 0, 3}, {2024, 1, 19, 31}, {2024, 3, 2, 30}}, today, Unit::celsius);
    std::vector<std::string> months;
    // Header rows start with <th>, so only month rows match; the 8 skips past "<tr><td>" to the
    // month name.
    for (auto at = html.find("<tr><td>"); at != std::string::npos; at = html.find("<tr><td>", at + 1))
        months.push_back(html.substr(at + 8, html.find("</td>", at) - at - 8));
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front(), "март 2024");
    EXPECT_EQ(months.back(), "апрель 2023");
    for (const char* row : {"<td>январь 2024</td><td>19</td><td>31</td>", "<td>апрель 2023</td><td>0</td><td>3</td>",
                            "<td>февраль 2024</td><td class=\"muted\">—</td><td>0</td>"})
        EXPECT_NE(html.find(row), std::string::npos) << row;
}

}  // namespace
}  // namespace nembra
