/*
 * Checks the report text and the short texts around it. It compares the whole report as exact
 * Windows-1251 bytes and checks its form with a negative reading and zero captures. It also checks
 * the five-line current-data notice, the tray hint and status line, and the two clock formats.
 */
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/cp1251.h"
#include "weather/report.h"

using namespace nembra;

TEST(ReportText, TheExampleFileByteForByte) {
    const std::string expected =
        "20\xB0\n"
        "\xD3\xEA\xF0\xE0\xE8\xED\xE0, \xE3.\xC2\xE5\xF0\xE1\xEE\xE2\xF1\xEA, \xEE\xEB\xFC\xF5\xE8 "
        "(\xF0-\xED \xEC\xE0\xE3.\xC2\xE5\xF0\xE5\xF1\xEA)\n"
        "\xF2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0 \xE7\xE0 \xEE\xEA\xED\xEE\xEC [21:00:00] = 20 \xD1\xB0\n"
        "T13 = 23C\xB0, T21 = 18C\xB0\n"
        "\xE7\xE0\xEC\xEE\xF0\xEE\xE7\xEA\xEE\xE2 \xED\xE5 \xE1\xF3\xE4\xE5\xF2...\r\n";
    // Every line of the report ends in a line feed except the last, which ends in a carriage
    // return and line feed.
    EXPECT_EQ(reportText(degreesText(20), {20, 23, 18}, "21:00:00"), expected);
}

TEST(ReportText, NegativeTemperatureAndNoCapturesYet) {
    const std::string text = reportText(degreesText(-3), {-3, 0, 0}, "9:05:07");
    EXPECT_TRUE(text.starts_with("-3\xB0\n"));
    EXPECT_NE(text.find("[9:05:07] = -3 \xD1\xB0\n"), std::string::npos);
    // Zero captures print as 0, and, as with frostForecast(0, 0), they give the last forecast
    // band.
    EXPECT_NE(text.find("\nT13 = 0C\xB0, T21 = 0C\xB0\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with(std::string("\nзаморозки будут...\r\n"_cp)));
}

TEST(CurrentDataText, FiveLinesWithoutFinalBreak) {
    const std::string expected = std::string(
        "Kalvora\nУкраина, г.Вербовск, ольхи (р-н маг.Вереск)\n"
        "температура за окном [21:00:00] = 20С°\n"
        "T13 = 23C°, T21 = 18C°\n(заморозков не будет...)"_cp);
    EXPECT_EQ(currentDataText({20, 23, 18}, "21:00:00"), expected);
}

TEST(TrayAndStatusTexts, Formats) {
    EXPECT_EQ(degreesText(-5), "-5\xB0");
    EXPECT_EQ(degreesText(0), "0\xB0");
    EXPECT_EQ(trayHintText(-1), std::string("Температура датчика = -1 °C"_cp));
    LocalTime date{2011, 12, 14}, time{2011, 12, 14, 9, 5, 3, 250};
    // The date prints as day, month and two-digit year, and the time with zero-padded fields and
    // milliseconds.
    EXPECT_EQ(statusText(-3, date, time), std::string("[14:12:11 09:05:03.250] г.Вербовск, ольхи -3°С"_cp));
}

TEST(ClockTexts, LongTimeHasNoLeadingZeroInTheHour) {
    LocalTime t{2026, 1, 1, 9, 5, 7, 0};
    EXPECT_EQ(longTimeText(t), "9:05:07");
    EXPECT_EQ(clockText(t), "09:05:07");
    t.hour = 21;
    EXPECT_EQ(longTimeText(t), "21:05:07");
}
