/*
 * Tests the frost forecast part of the history page and the helpers it uses. withAFit builds page
 * data with a fitted model and scores for both the fit and the 13:00/21:00 table, and the first
 * test checks that data rendered in Celsius and in Fahrenheit. The second test covers data without
 * a fit, before and after the evening warning time. The remaining tests check that the section
 * sits between the days table and the monthly frost section, how the dew-point sensor is chosen
 * from the readings, and how the evening time and the limit are read from setting strings, with
 * their fallbacks.
 */
#include <gtest/gtest.h>

#include "history/frost_section.h"
#include "history/page.h"

using namespace nembra;

namespace {

FrostPageData withAFit() {
    FrostPageData data;
    // Evening minute 17:30 and a limit of 150 hundredths, which is 1.5 °C; in Fahrenheit that is
    // 1.5 × 1.8 + 32 = 34.7°.
    data.settings = {17 * 60 + 30, 150};
    // Tonight's minimum is -0.15 °C with an error of 1.20 °C. It is shown as -0.2° ± 1.2°, and in
    // Fahrenheit as 31.7° ± 2.2°.
    data.tonight = FrostOutlook{-15, 120, 150, true, 1};
    FrostSkill skill;
    // A fit over 212 nights that uses the dew point, with an error of 1.26 °C. The leave-one-out
    // error of 1.5 becomes 1.5 × 1.8 = 2.7 in Fahrenheit.
    skill.fit = FrostFit{0.5, 0.4, -2.0, true, 1.26, 212};
    skill.leaveOneOutRmse = 1.5;
    // The score pairs give nights and hits: 190 of 212 rounds to 90 %, and 121 of 180 rounds to 67
    // %.
    skill.fitScore = {212, 190};
    skill.tableScore = {180, 121};
    data.skill = skill;
    data.storedNights = 230;
    return data;
}

}  // namespace

TEST(FrostSection, TonightTheFitAndBothHitRatesInEitherUnit) {
    const FrostPageData data = withAFit();
    const std::string c = frostForecastSection(data, Unit::celsius);
    const std::string f = frostForecastSection(data, Unit::fahrenheit);
    // Each case is a piece of text that must appear in the Celsius output and its counterpart in
    // the Fahrenheit output. Percentages and counts are the same in both.
    const struct {
        const char* celsius;
        const char* fahrenheit;
    } cases[] = {
        {"<h2>Заморозки: прогноз по вечерам</h2>", "<h2>Заморозки: прогноз по вечерам</h2>"},
        // −0.15 °C as the warning's text has it (not the nearest double's −0.1).
        {"Минимум этой ночи по прогнозу: -0.2° (± 1.2°), заморозок ожидается.",
         "Минимум этой ночи по прогнозу: 31.7° (± 2.2°), заморозок ожидается."},
        // An error scales to °F but is not shifted: 1.26 °C is 2.27 °F.
        {"Подгонка по 212 ночам, с точкой росы: ошибка ± 1.3°, на ночах вне подгонки ± 1.5°.",
         "Подгонка по 212 ночам, с точкой росы: ошибка ± 2.3°, на ночах вне подгонки ± 2.7°."},
        {"<tr><td>по вечерам (подгонка)</td><td>212</td><td>190</td><td>90 %</td></tr>",
         "<tr><td>по вечерам (подгонка)</td><td>212</td><td>190</td><td>90 %</td></tr>"},
        {"<tr><td>по таблице 13:00/21:00</td><td>180</td><td>121</td><td>67 %</td></tr>",
         "<tr><td>по таблице 13:00/21:00</td><td>180</td><td>121</td><td>67 %</td></tr>"},
        {"ночной минимум не выше 1.5°", "ночной минимум не выше 34.7°"},
    };
    for (const auto& k : cases) {
        EXPECT_NE(c.find(k.celsius), std::string::npos) << k.celsius << "\n" << c;
        EXPECT_NE(f.find(k.fahrenheit), std::string::npos) << k.fahrenheit << "\n" << f;
    }
    // With a fit present, the note about missing nights is absent.
    EXPECT_EQ(c.find("Пока нет"), std::string::npos);
}

TEST(FrostSection, BeforeTheFitTheTableDecidesAndTonightComesAtTheWarningsTime) {
    FrostPageData data;
    data.settings = {17 * 60 + 30, 200};
    // Nine stored nights and no fit: the text names the 14 nights needed, and no score table is
    // drawn.
    data.storedNights = 9;
    const std::string html = frostForecastSection(data, Unit::celsius);
    EXPECT_NE(html.find("Прогноз минимума на эту ночь — после 17:30."), std::string::npos) << html;
    EXPECT_NE(html.find("Пока нет 14 ночей, решает таблица 13:00/21:00; сохранено ночей: 9."), std::string::npos)
        << html;
    EXPECT_EQ(html.find("<table"), std::string::npos);

    // Once the warning's time has passed, tonight's verdict is the table's.
    data.tonight = FrostOutlook{std::nullopt, std::nullopt, 200, false, 1};
    // With tonight's outlook set but no minimum, the table's verdict replaces the wait for the
    // warning time.
    const std::string later = frostForecastSection(data, Unit::celsius);
    EXPECT_NE(later.find("<p class=\"muted\">Этой ночью решает таблица: заморозка не ожидается.</p>"),
              std::string::npos)
        << later;
    EXPECT_EQ(later.find("после 17:30"), std::string::npos);
}

TEST(FrostSection, ThePageHasItRightBelowTheDaysTable) {
    PageData data;
    data.frostForecast = withAFit();
    const std::string page = historyPage(data);
    const auto days = page.find("<h2>Последние 14 дней</h2>");
    const auto frost = page.find("<section id=\"frost-forecast\">");
    const auto months = page.find("<section id=\"frost\">");
    ASSERT_NE(frost, std::string::npos);
    EXPECT_LT(days, frost);
    EXPECT_LT(frost, months);
    // The ten characters just before the frost section are a closing section tag, so the section
    // follows the days table directly.
    EXPECT_EQ(page.substr(frost - 10, 10), "</section>");
}

TEST(FrostSection, TheDewPointSensorIsTheShownOneWithHumidity) {
    const SensorReading shownHumid{"w1-a", "Сад", true, true, 500, 8000, 170};
    const SensorReading shownDry{"w1-a", "Сад", true, true, 500, std::nullopt, std::nullopt};
    const SensorReading otherHumid{"hid-b", "Дом", true, false, 2100, 4000, 700};
    // Only a sensor that is the shown one and has humidity qualifies. Another sensor with
    // humidity, or the shown one without humidity, gives the empty name.
    EXPECT_EQ(dewPointSensorOf({otherHumid, shownHumid}), "w1-a");
    EXPECT_EQ(dewPointSensorOf({otherHumid, shownDry}), "");
    EXPECT_EQ(dewPointSensorOf({otherHumid}), "");
}

TEST(FrostSection, SettingsAsTheAlertsReadThem) {
    EXPECT_EQ(frostSettingsOf("19:15", "-1.5").eveningMinute, 19 * 60 + 15);
    EXPECT_EQ(frostSettingsOf("19:15", "-1.5").limitCenti, -150);
    // Text that cannot be read falls back to 18:00 and a limit of 200 hundredths.
    EXPECT_EQ(frostSettingsOf("later", "cold").eveningMinute, 18 * 60);
    EXPECT_EQ(frostSettingsOf("later", "cold").limitCenti, 200);
}
