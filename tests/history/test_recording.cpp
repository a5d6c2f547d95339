// Minute aggregation and what the recorder writes when: one batch a minute
// at most, the nights once an hour, pruning once a day and never on a clock
// that jumped, failed batches written later, no reading outside the
// physical range.
#include <gtest/gtest.h>

#include <limits>

#include "history/recording.h"
#include "history/utc_clock.h"

namespace nembra {
namespace {

// Every test sets the local zone with test::useKyivTime, so the hour, day and midnight boundaries
// below are local ones, and the offset in that zone moves from +02:00 to +03:00 within the spans
// these tests use.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override { test::useKyivTime(); }

    // 2024-03-30 20:59:00 local (+02:00).
    static constexpr std::int64_t t0 = 1711825140;
};

// MinuteAggregator groups readings by the minute their second falls in: the readings at t0+1, +20
// and +59 make one row with min -2, max 5, last 1 and count 3, where last is the value with the
// latest second.
TEST_F(RecordingTest, EveryReadingCountsInItsMinuteAndTheOpenMinuteWaits) {
    MinuteAggregator minutes;
    for (auto [second, celsius] : {std::pair{1, -2}, {20, 5}, {59, 1}, {60, 3}, {61, 3}})
        minutes.add(t0 + second, celsius);
    // takeCompleted hands over and removes only the minutes that ended before the given second.
    // The minute from t0+60 is still open at t0+61 and at t0+119, so asking again gives nothing.
    EXPECT_EQ(minutes.takeCompleted(t0 + 61), (std::vector<MinuteRow>{{t0, -2, 5, 1, 3}}));
    EXPECT_TRUE(minutes.takeCompleted(t0 + 119).empty());
    // A reading late for its minute (the clock went back) is counted there,
    // and that minute is handed over at once: it is not the current one.
    minutes.add(t0 + 5, -7);
    EXPECT_EQ(minutes.takeCompleted(t0 + 119), (std::vector<MinuteRow>{{t0, -7, -7, -7, 1}}));
    // takeAll also takes the open minute: its two readings of 3 at t0+60 and t0+61 give count 2.
    EXPECT_EQ(minutes.takeAll(), (std::vector<MinuteRow>{{t0 + 60, 3, 3, 3, 2}}));
}

// Trace: the start batch carries only upkeep. The reading at t1+10 waits until t1+60. The reading
// at t1+62 falls after the batch already written at t1+61, so nothing goes until t1+185. The
// minute from t1+180 has no reading, so t1+240 gives no batch.
TEST_F(RecordingTest, OneBatchAMinuteAtMostAndOnlyOnceTheMinuteIsOver) {
    const std::int64_t t1 = t0 + 600;  // 21:09, the hour's maintenance is behind
    Recording recording(3650);
    auto first = recording.due(t1);  // the start: the maintenance is due
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->closeNights);
    EXPECT_TRUE(first->minutes.empty());
    recording.addReading(t1 + 10, 4);
    EXPECT_FALSE(recording.due(t1 + 30));
    recording.addReading(t1 + 61, 2);
    auto second = recording.due(t1 + 61);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->minutes, (std::vector<MinuteRow>{{t1, 4, 4, 4, 1}}));
    EXPECT_FALSE(second->closeNights);
    EXPECT_FALSE(second->pruneDays);
    recording.addReading(t1 + 62, 1);
    EXPECT_FALSE(recording.due(t1 + 100)) << "a second batch in the same minute";
    // value_or(WriteBatch{}) turns a missing batch into an empty one, so this expectation fails
    // both when no batch comes and when the batch has no minutes.
    EXPECT_FALSE(recording.due(t1 + 180 + 5).value_or(WriteBatch{}).minutes.empty());
    EXPECT_FALSE(recording.due(t1 + 240)) << "a minute without readings writes nothing";
}

TEST_F(RecordingTest, NightsAreLookedAtHourlyAndRowsPrunedOncePerLocalDay) {
    // Recording(10) keeps ten days. The start's upkeep already prunes with that count, and every
    // later prune in this test carries the same count.
    Recording recording(10);
    auto start = recording.due(t0);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->pruneDays, 10);
    // 21:00 local: a new hour, the same day.
    auto nine = recording.due(t0 + 60);
    ASSERT_TRUE(nine);
    EXPECT_TRUE(nine->closeNights);
    EXPECT_FALSE(nine->pruneDays);
    // 00:00 local, 2024-03-31: a new day.
    const std::int64_t midnight = t0 + 3 * 3600 + 60;
    auto next = recording.due(midnight);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pruneDays, 10);
}

// pruneCutoff gives the newest stored row minus the kept days, here newest - 30 days. It gives one
// only while now lies between the newest row and two days after it. A later clock, an earlier one,
// or an empty store gives no cutoff, so a clock jump never deletes rows.
TEST_F(RecordingTest, APruneGoesAheadOnlyOnAClockThatAdvancedPlausiblySinceTheNewestRow) {
    constexpr std::int64_t day = 86400;
    const std::int64_t newest = t0;
    struct Case {
        const char* what;
        std::int64_t now;
        std::optional<std::int64_t> newestStored;
        std::optional<std::int64_t> cutoff;
    };
    for (const Case& c : {
             Case{"the minute after the newest row", newest + 60, newest, newest - 30 * day},
             Case{"off for two days", newest + 2 * day, newest, newest - 30 * day},
             Case{"a day and a second too far", newest + 2 * day + 1, newest, std::nullopt},
             Case{"a 40-day jump", newest + 40 * day, newest, std::nullopt},
             Case{"an 11-year jump", newest + 4018 * day, newest, std::nullopt},
             Case{"nothing stored yet", newest, std::nullopt, std::nullopt},
             Case{"a newest row after the clock", newest - 60, newest, std::nullopt},
         }) {
        EXPECT_EQ(pruneCutoff(c.now, c.newestStored, 30), c.cutoff) << c.what;
    }
    // Each end is printed with its own local offset. The span is 1439 minutes, 23 h 59 min, but
    // the printed times differ by 24 h 59 min because the offset rose by an hour in between.
    EXPECT_EQ(prunedLine(1440, t0, t0 + 1439 * 60),
              "pruned 1440 minute rows, from 2024-03-30T20:59:00+02:00 to 2024-03-31T21:58:00+03:00");
}

// The physical range is -100 to 150 °C inclusive, and addReading returns false for a value outside
// it. Only -100, 150 and 0 are counted, giving min -100, max 150, last 0 and count 3.
TEST_F(RecordingTest, OnlyReadingsInThePhysicalRangeAreRecorded) {
    Recording recording(3650);
    const struct {
        std::int32_t celsius;
        bool recorded;
    } readings[] = {
        {-100, true}, {150, true},         {-101, false},
        {151, false}, {2147483373, false}, {std::numeric_limits<std::int32_t>::min(), false},
        {0, true},
    };
    for (const auto& r : readings) EXPECT_EQ(recording.addReading(t0 + 1, r.celsius), r.recorded) << r.celsius;
    // last(t0+30) hands over every waiting row, the open minute included, so the readings show
    // without the minute being over.
    EXPECT_EQ(recording.last(t0 + 30).minutes, (std::vector<MinuteRow>{{t0, -100, 150, 0, 3}}));
    EXPECT_EQ(unrecordedReadingLine(2147483373),
              "a reading of 2147483373 °C is outside -100 to 150 °C and is not recorded");
}

// The retry holds the failed minute and the new one in start order. It holds one capture, because
// the later capture with the same day and 21 replaces the earlier one. It also carries the failed
// batch's closeNights again.
TEST_F(RecordingTest, AFailedBatchComesBackWithTheNextAndANewerCaptureWins) {
    Recording recording(3650);
    const Date day{2024, 3, 30};
    ASSERT_TRUE(recording.due(t0));
    recording.addReading(t0 + 1, -1);
    recording.addCapture({day, 21, 3, 9});
    auto failed = recording.due(t0 + 60);
    ASSERT_TRUE(failed);
    recording.failed(*failed);
    recording.addReading(t0 + 61, -4);
    recording.addCapture({day, 21, 2, 9});
    auto retry = recording.due(t0 + 120);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->minutes, (std::vector<MinuteRow>{{t0, -1, -1, -1, 1}, {t0 + 60, -4, -4, -4, 1}}));
    EXPECT_EQ(retry->captures, (std::vector<Capture>{{day, 21, 2, 9}}));
    EXPECT_TRUE(retry->closeNights) << "the failed batch's night task again";
}

// Every batch fails for 1500 minutes. The waiting minutes are capped at
// Recording::kMaxWaitingMinutes and the oldest are dropped, so the last row is the minute of the
// final reading, now - 60.
TEST_F(RecordingTest, AStoreThatKeepsFailingHoldsADayOfMinutesAtMost) {
    Recording recording(3650);
    std::int64_t now = t0;
    // Each round adds a reading and then asks for a batch at the same second. The batch therefore
    // holds the minute before, and failed puts it back into the waiting rows.
    for (int minute = 0; minute < 1500; ++minute, now += 60) {
        recording.addReading(now, minute % 30);
        if (auto batch = recording.due(now)) recording.failed(std::move(*batch));
    }
    const WriteBatch last = recording.last(now);
    ASSERT_EQ(last.minutes.size(), Recording::kMaxWaitingMinutes);
    EXPECT_EQ(last.minutes.back().start, now - 60) << "the newest are kept";
}

// sensor builds a SensorReading that is never shown, is present exactly when it has a temperature,
// and is labelled "label of " followed by the name.
SensorReading sensor(const char* name, std::optional<std::int32_t> celsius,
                     std::optional<std::int32_t> percent = std::nullopt,
                     std::optional<std::int32_t> dewPoint = std::nullopt) {
    return {name, std::string("label of ") + name, celsius.has_value(), false, celsius, percent, dewPoint};
}

// A sensor list comes only when something changes: a steady sensor is still
// recorded every minute, an absent one leaves a gap, and each quantity is
// its own series in hundredths.
TEST_F(RecordingTest, EverySensorIsASeriesPerQuantityEveryMinuteItIsPresent) {
    // Two lists in the first minute give each series count 2. A list stays in force until the next
    // one, so with no list for two minutes the minute from t0+120 still gets b's -310, with count
    // 1. addSensors returns the lines to tell, and the list is empty when every value is in range.
    Recording recording(3650);
    ASSERT_TRUE(recording.due(t0));
    EXPECT_TRUE(recording.addSensors(t0 + 10, {sensor("a", 2125, 4550, 880), sensor("b", -310)}).empty());
    recording.addSensors(t0 + 20, {sensor("a", 2150, 4550, 900), sensor("b", -310)});
    const auto first = recording.due(t0 + 60);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->series, (SeriesRows{{{"a", SeriesQuantity::temperature}, {{t0, 2125, 2150, 2150, 2}}},
                                         {{"a", SeriesQuantity::humidity}, {{t0, 4550, 4550, 4550, 2}}},
                                         {{"a", SeriesQuantity::dewPoint}, {{t0, 880, 900, 900, 2}}},
                                         {{"b", SeriesQuantity::temperature}, {{t0, -310, -310, -310, 2}}}}));
    EXPECT_EQ(first->labels, (std::map<std::string, std::string>{{"a", "label of a"}, {"b", "label of b"}}));

    // Nothing heard for two minutes: both sensors are as they were.
    ASSERT_TRUE(recording.due(t0 + 120));
    const auto steady = recording.due(t0 + 180);
    ASSERT_TRUE(steady);
    EXPECT_EQ(steady->series.at({"b", SeriesQuantity::temperature}),
              (std::vector<MinuteRow>{{t0 + 120, -310, -310, -310, 1}}));

    // b goes: from its next minute on it has no rows, a has them still.
    recording.addSensors(t0 + 190, {sensor("a", 2150, 4550, 900), sensor("b", std::nullopt)});
    // The minute from t0+180 is written here and not checked. From t0+240 on, b has no rows and
    // its label is left out of the batch, while a keeps its unchanged 2150.
    ASSERT_TRUE(recording.due(t0 + 240));
    const auto gone = recording.due(t0 + 300);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->series.contains({"b", SeriesQuantity::temperature}));
    EXPECT_EQ(gone->series.at({"a", SeriesQuantity::temperature}),
              (std::vector<MinuteRow>{{t0 + 240, 2150, 2150, 2150, 1}}));
    EXPECT_EQ(gone->labels, (std::map<std::string, std::string>{{"a", "label of a"}}));
}

// Sensor values are in hundredths. Temperature is kept from -10000 to 15000 and humidity from 0 to
// 10000, both inclusive, and a dew point of -10001 is refused like a temperature. Each case uses a
// fresh Recording and a reading with all three quantities, so a refused value drops only its own
// series and adds one told line.
TEST_F(RecordingTest, SensorValuesOutsideTheRecordedRangeAreLeftOutAndTold) {
    const struct {
        SeriesQuantity quantity;
        std::int32_t value;
        bool recorded;
    } cases[] = {
        {SeriesQuantity::temperature, -10000, true},  {SeriesQuantity::temperature, 15000, true},
        {SeriesQuantity::temperature, -10001, false}, {SeriesQuantity::temperature, 15001, false},
        {SeriesQuantity::humidity, 0, true},          {SeriesQuantity::humidity, 10000, true},
        {SeriesQuantity::humidity, -1, false},        {SeriesQuantity::humidity, 10001, false},
        {SeriesQuantity::dewPoint, -10001, false},    {SeriesQuantity::dewPoint, 2000, true},
    };
    for (const auto& c : cases) {
        Recording recording(3650);
        SensorReading reading{"s", "s", true, false, 2000, 5000, 1000};
        (c.quantity == SeriesQuantity::temperature ? reading.centiCelsius
         : c.quantity == SeriesQuantity::humidity  ? reading.centiPercent
                                                   : reading.centiDewPoint) = c.value;
        const auto told = recording.addSensors(t0 + 1, {reading});
        const WriteBatch last = recording.last(t0 + 2);
        EXPECT_EQ(last.series.contains({"s", c.quantity}), c.recorded) << seriesQuantityName(c.quantity) << c.value;
        EXPECT_EQ(told.size(), c.recorded ? 0u : 1u) << seriesQuantityName(c.quantity) << c.value;
        EXPECT_EQ(last.series.size(), c.recorded ? 3u : 2u) << "the other quantities are kept";
    }
    Recording recording(3650);
    // 10050 hundredths of a percent is told as 100.5, together with the sensor's name.
    EXPECT_EQ(recording.addSensors(t0, {sensor("w1-28-x", 2000, 10050)}),
              (std::vector<std::string>{
                  "a humidity of 100.5 from w1-28-x is outside the recorded range and is not recorded"}));
}

// The failed minute's row comes back unchanged. The next minute starts from the last known value
// 100 and then gets 200, giving min 100, max 200, last 200 and count 2. The label is kept for the
// retry.
TEST_F(RecordingTest, AFailedBatchKeepsItsSensorRowsForTheNext) {
    Recording recording(3650);
    ASSERT_TRUE(recording.due(t0));
    recording.addSensors(t0 + 1, {sensor("a", 100)});
    auto failed = recording.due(t0 + 60);
    ASSERT_TRUE(failed);
    recording.failed(*failed);
    recording.addSensors(t0 + 61, {sensor("a", 200)});
    auto retry = recording.due(t0 + 120);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->series.at({"a", SeriesQuantity::temperature}),
              (std::vector<MinuteRow>{{t0, 100, 100, 100, 1}, {t0 + 60, 100, 200, 200, 2}}));
    EXPECT_EQ(retry->labels.at("a"), "label of a");
}

}  // namespace
}  // namespace nembra
