// Local days and their instants, on the real rules of a zone with clock changes.
#include <gtest/gtest.h>

#include "history/calendar.h"
#include "history/utc_clock.h"

namespace nembra {
namespace {

// Every test runs with local time set to a zone that has summer time, so day lengths and offsets
// come from real transitions.
class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override { test::useKyivTime(); }
};

TEST_F(CalendarTest, DayNumbersAndDateKeysRoundTrip) {
    // Day numbers count days from the Unix epoch, so the first case is 0. The cases include a leap
    // day and a century year that is not a leap year.
    const struct {
        Date date;
        std::int64_t number;
    } cases[] = {{{1970, 1, 1}, 0}, {{2000, 2, 29}, 11016}, {{2024, 3, 31}, 19813}, {{2100, 3, 1}, 47541}};
    for (const auto& c : cases) {
        EXPECT_EQ(dayNumber(c.date), c.number) << isoDate(c.date);
        EXPECT_EQ(dateOfDayNumber(c.number), c.date) << c.number;
        EXPECT_EQ(dateOfKey(dateKey(c.date)), c.date);
    }
    EXPECT_EQ(addDays({2024, 2, 28}, 1), (Date{2024, 2, 29}));
    EXPECT_EQ(addDays({2024, 3, 1}, -1), (Date{2024, 2, 29}));
    EXPECT_EQ(addDays({2023, 12, 31}, 1), (Date{2024, 1, 1}));
}

TEST_F(CalendarTest, OnlyRealDatesInExactlyTheIsoFormParse) {
    EXPECT_EQ(parseIsoDate("2024-02-29"), (Date{2024, 2, 29}));
    EXPECT_EQ(parseIsoDate("1970-01-01"), (Date{1970, 1, 1}));
    // Rejected: impossible days and months, unpadded fields, other separators, a trailing space, a
    // sign, a year before day 0, a letter in a field and the empty text.
    for (const char* bad :
         {"2023-02-29", "2024-02-30", "2024-04-31", "2024-13-01", "2024-00-10", "2024-01-00", "2024-1-01", "2024-01-1",
          "20240101", "2024/01/01", "2024-01-01 ", "1969-12-31", "+024-01-01", "2024-0a-01", ""})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
}

TEST_F(CalendarTest, DaysWithAClockChangeHave23Or25Hours) {
    // A day's length is the gap between its local midnight and the next one. The spring change
    // therefore gives 23 hours and the autumn change 25.
    const auto hours = [](Date day) { return (utcAtLocal(addDays(day, 1), 0) - utcAtLocal(day, 0)) / 3600; };
    EXPECT_EQ(hours({2024, 3, 31}), 23);
    EXPECT_EQ(hours({2024, 10, 27}), 25);
    EXPECT_EQ(hours({2024, 6, 1}), 24);
}

TEST_F(CalendarTest, LocalTimesCarryTheOffsetOfTheirInstant) {
    const std::int64_t change = 1711846800;  // 2024-03-31 01:00 UTC: 03:00 +02:00 becomes 04:00 +03:00
    // One second before the change the wall clock reads 02:59:59 at +02:00; at the change it reads
    // 04:00:00 at +03:00. No local time from 03:00 to 04:00 exists that day.
    EXPECT_EQ(isoLocalTime(change - 1), "2024-03-31T02:59:59+02:00");
    EXPECT_EQ(isoLocalTime(change), "2024-03-31T04:00:00+03:00");
    const std::int64_t back = 1729990800;  // 2024-10-27 01:00 UTC: 04:00 +03:00 becomes 03:00 +02:00
    EXPECT_EQ(isoLocalTime(back - 60), "2024-10-27T03:59:00+03:00");
    // One minute later in UTC, the wall clock goes back from 03:59 to 03:00 and the offset drops
    // from 3 to 2 hours, which is the 7200 seconds checked below.
    EXPECT_EQ(isoLocalTime(back), "2024-10-27T03:00:00+02:00");
    EXPECT_EQ(localDateAt(back), (Date{2024, 10, 27}));
    EXPECT_EQ(utcOffsetAt(back), 7200);
}

}  // namespace
}  // namespace nembra
