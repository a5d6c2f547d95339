// history.db on disk: what the writer stores is what the reader and the
// charts give back, day rows and nights follow the local calendar, a clock
// that jumps prunes nothing, and damaged, unwritable, deleted, replaced and
// other than regular files are faults the history survives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "core/errors.h"
#include "history/history_store.h"
#include "history/recorder.h"
#include "history/sqlite_db.h"
#include "history/utc_clock.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace nembra {
namespace {

// Each test gets its own temporary folder for history.db and collects the writer's warning lines,
// so tests can check exactly which faults were reported.
class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { test::useKyivTime(); }

    std::filesystem::path file() const { return folder / "history.db"; }

    // Every writer made here appends to warnings; tests that expect a clean run check that it
    // stays empty.
    HistoryWriter openWriter() {
        return HistoryWriter(file(), [this](const std::string& line) { warnings.push_back(line); });
    }

    // A reading each minute over [from, to), from a function of the minute.
    template <class Temperature>
    static std::vector<MinuteRow> minutesOver(std::int64_t from, std::int64_t to, Temperature temperature) {
        // Each minute's row has lo c - 1, hi c + 1, last c and a count of 6, so extremes read back
        // one degree beyond the reading.
        std::vector<MinuteRow> rows;
        for (std::int64_t t = from; t < to; t += 60) {
            const std::int32_t c = temperature(t);
            rows.push_back({t, c - 1, c + 1, c, 6});
        }
        return rows;
    }

    test::TempFolder folder{"nembra-history"};
    std::vector<std::string> warnings;
};

TEST_F(HistoryStoreTest, DayRowsAndTheNightFollowTheLocalCalendarThroughA25HourDay) {
    HistoryWriter writer = openWriter();
    const Date day{2024, 10, 27};
    // From 20:00 the day before to 02:00 the day after, so the night before and the whole 25-hour
    // day are covered.
    const std::int64_t first = utcAtLocal(addDays(day, -1), 20), end = utcAtLocal(addDays(day, 1), 2);
    // 5 °C all along but for two dips: -4 at 08:30 (in the night after
    // 26.10, which ends at 09:00) and -6 at 09:00 (after it).
    const std::int64_t inNight = utcAtLocal(day, 8, 30), afterNight = utcAtLocal(day, 9);
    WriteBatch batch;
    batch.minutes = minutesOver(first, end, [&](std::int64_t t) {
        return t == inNight ? -4 : t == afterNight ? -6 : 5;
    });
    batch.captures = {{addDays(day, -1), 13, 9, 0}, {addDays(day, -1), 21, 2, 9}};
    batch.closeNights = true;
    batch.now = end;
    writer.write(batch);

    HistoryReader reader(file());
    const auto rows = reader.minutes(utcAtLocal(day, 0), utcAtLocal(addDays(day, 1), 0));
    // The 25-hour day has 25 × 60 = 1,500 minute rows.
    EXPECT_EQ(rows.size(), 25u * 60);
    const auto days = reader.days(addDays(day, -1), day);
    ASSERT_EQ(days.size(), 2u);
    const DayRow& evening = days[0];
    EXPECT_EQ(evening.day, addDays(day, -1));
    EXPECT_EQ(evening.t13, 9);
    EXPECT_EQ(evening.t21, 2);
    EXPECT_EQ(evening.forecastT13, 9);
    EXPECT_EQ(evening.nightLo, -5) << "the lowest minute of 21:00 to 09:00, 13 hours that night";
    EXPECT_TRUE(evening.nightOver);
    // The day's extremes come from the minute bands, -6 - 1 and 5 + 1. The 09:00 dip counts for
    // the day even though it lies outside the night.
    EXPECT_EQ(days[1].lo, -7);
    EXPECT_EQ(days[1].hi, 6);
    EXPECT_FALSE(days[1].nightOver) << "the night after 27.10 is not over at 02:00";
    // Only the night of the day before has both a forecast and an end, so it is the only night
    // counted.
    EXPECT_EQ(reader.hitRate().nights, 1);
}

TEST_F(HistoryStoreTest, WritingAMinuteAgainMergesItAndPruningDropsOldRows) {
    HistoryWriter writer = openWriter();
    const std::int64_t t = utcAtLocal({2024, 3, 30}, 20, 59);
    writer.write({.minutes = {{t, 1, 4, 2, 3}}, .now = t + 60});
    writer.write({.minutes = {{t, -2, 3, 3, 2}}, .now = t + 70});  // the station restarted within the minute
    HistoryReader reader(file());
    // The two rows merge: lo takes the lower value (-2), hi the higher (4), last the newer (3),
    // and the counts add up (3 + 2 = 5).
    EXPECT_EQ(reader.minutes(t, t + 60), (std::vector<MinuteRow>{{t, -2, 4, 3, 5}}));
    // A day goes once none of its minutes is kept.
    const std::int64_t next = t + 2 * 86400;
    writer.write({.minutes = {{next, 0, 0, 0, 1}}, .now = next + 60});
    // The newest row is two days later and one day is kept, so the first minute goes. Its day row
    // goes with it because no minute of that day is left.
    writer.write({.pruneDays = 1, .now = next + 120});
    EXPECT_EQ(reader.minutes(0, t + 3 * 86400).size(), 1u);
    EXPECT_EQ(reader.days({2024, 3, 30}, {2024, 3, 30}).size(), 0u);
    // The warning gives the count and the first and last pruned minutes in local time with their
    // offset.
    EXPECT_EQ(warnings, (std::vector<std::string>{"pruned 1 minute rows, from 2024-03-30T20:59:00+02:00"
                                                  " to 2024-03-30T20:59:00+02:00"}));
}

// The schema of the files written before there were several sensors
// (user_version 0), word for word.
constexpr const char* kFirstSchema =
    "CREATE TABLE IF NOT EXISTS minutes(t INTEGER PRIMARY KEY, lo INTEGER NOT NULL, hi INTEGER NOT NULL,"
    " last INTEGER NOT NULL, n INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS hours(t INTEGER PRIMARY KEY, lo INTEGER NOT NULL, hi INTEGER NOT NULL,"
    " total INTEGER NOT NULL, n INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS days(day INTEGER PRIMARY KEY, lo INTEGER, hi INTEGER, t13 INTEGER, t21 INTEGER,"
    " f13 INTEGER, night_lo INTEGER, night_over INTEGER NOT NULL DEFAULT 0);";

// Opens its own read-only connection for the one query, so the check does not go through the
// writer or reader under test.
std::string queryText(const std::filesystem::path& file, const char* sql) {
    Database db(file, SQLITE_OPEN_READONLY);
    return db.text(sql);
}

// Every row of the first files' tables, one text.
std::string firstTablesDump(const std::filesystem::path& file) {
    // Joins every row of the three first tables, each prefixed m, h or d and with NULL as empty
    // text. Comparing two dumps shows any row that changed, appeared or vanished.
    return queryText(file,
                     "SELECT group_concat(r, ';') FROM (SELECT 'm'||t||','||lo||','||hi||','||last||','||n AS r"
                     " FROM minutes UNION ALL SELECT 'h'||t||','||lo||','||hi||','||total||','||n FROM hours"
                     " UNION ALL SELECT 'd'||day||','||ifnull(lo,'')||','||ifnull(hi,'')||','||ifnull(t13,'')||','||"
                     "ifnull(t21,'')||','||ifnull(f13,'')||','||ifnull(night_lo,'')||','||night_over FROM days)");
}

TEST_F(HistoryStoreTest, AFileOfTheFirstSchemaIsUpgradedInPlaceKeepingEveryRowAndASecondStartDoesNothing) {
    const std::int64_t t = utcAtLocal({2024, 3, 30}, 20, 59);
    {
        // Builds the file by hand as the first schema left it, in WAL mode, with one row of each
        // kind and one day row holding only t13.
        Database old(file(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        old.exec("PRAGMA journal_mode=WAL");
        old.exec(kFirstSchema);
        const std::string rows = "INSERT INTO minutes VALUES(" + std::to_string(t) + ",-2,4,3,5);" +
                                 "INSERT INTO hours VALUES(" + std::to_string(t - t % 3600) + ",-2,4,3,1);" +
                                 "INSERT INTO days VALUES(20240330,-2,4,1,3,1,-5,1);" +
                                 "INSERT INTO days(day,t13) VALUES(20240331,7);";
        old.exec(rows.c_str());
    }
    const std::string before = firstTablesDump(file());
    ASSERT_EQ(queryText(file(), "PRAGMA user_version"), "0");

    // Opening a writer upgrades the file: user_version rises from 0 to the current version and
    // three sensor tables appear, while every old row stays as it was.
    openWriter();
    EXPECT_EQ(queryText(file(), "PRAGMA user_version"), std::to_string(kHistorySchemaVersion));
    EXPECT_EQ(firstTablesDump(file()), before);
    // SQLite raises schema_version on any schema change, so an equal value after the second start
    // shows that nothing was altered.
    const std::string schemaAfterUpgrade = queryText(file(), "PRAGMA schema_version");
    EXPECT_EQ(queryText(file(), "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'sensor%' AND type='table'"), "3");

    {
        HistoryWriter again = openWriter();
        HistoryReader reader(file());
        EXPECT_EQ(reader.minutes(t, t + 60), (std::vector<MinuteRow>{{t, -2, 4, 3, 5}}));
        EXPECT_TRUE(reader.sensors().empty()) << "the old series is the shown reading's, in its own tables";
    }
    EXPECT_EQ(queryText(file(), "PRAGMA schema_version"), schemaAfterUpgrade) << "a second start changes nothing";
    EXPECT_EQ(firstTablesDump(file()), before);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(HistoryStoreTest, AFileOfANewerSchemaIsRefusedWithOneClearLineAndLeftUntouched) {
    {
        Database newer(file(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        newer.exec(kFirstSchema);
        // Marks the file with user_version 7, above the highest version this code knows (1, as the
        // message below says).
        newer.exec("CREATE TABLE later(x); INSERT INTO minutes VALUES(60,1,1,1,1); PRAGMA user_version=7");
    }
    // The bytes before opening, to show that the refused file is not changed at all.
    const std::string bytes = test::readFile(file());
    try {
        openWriter();
        FAIL() << "a newer file was opened";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), file().string() +
                                             " was written by a newer version of the station (schema 7, this one"
                                             " knows up to 1); it is left as it is");
    }
    EXPECT_TRUE(test::readFile(file()) == bytes) << "the file was changed";
    // No -wal file appears, so nothing was written through SQLite before the refusal.
    EXPECT_FALSE(std::filesystem::exists(file().string() + "-wal"));
    EXPECT_TRUE(warnings.empty()) << "not taken for a damaged file";
}

// The list of upload targets: a file of this schema written by a station
// before the list gains its table on open without a new version (so that
// station still opens it), and a success is never moved back, through a
// restart too.
TEST_F(HistoryStoreTest, UploadSuccessesGoIntoAFileOfThisSchemaAndNeverMoveBack) {
    // Creates a file in the current schema, which is then opened again below without its uploads
    // table.
    openWriter();
    {
        Database before(file(), SQLITE_OPEN_READWRITE);
        before.exec("DROP TABLE uploads");  // as the station before the list left it
    }
    {
        HistoryReader reader(file());
        EXPECT_TRUE(reader.uploads().empty()) << "a file without the table reads as no success";
    }
    const std::string schema = queryText(file(), "PRAGMA schema_version");
    const std::int64_t t = 1797488142;
    {
        HistoryWriter writer = openWriter();
        // Opening again recreates the uploads table but leaves user_version at 1.
        EXPECT_EQ(queryText(file(), "PRAGMA user_version"), "1");
        // A stored success time only moves forward. wu keeps t over the later t - 300, and owm
        // moves from t - 600 to t + 60 and takes the new label. An entry with no success time adds
        // no row.
        writer.recordUploads({{"wu", "Weather Underground", true, t, false},
                              {"ftp", "FTP-сервер", true, std::nullopt, true},  // no success: no row
                              {"owm", "OpenWeatherMap", true, t - 600, false}});
        writer.recordUploads({{"wu", "Weather Underground", true, t - 300, false},  // earlier: ignored
                              {"owm", "OpenWeatherMap (2.5)", true, t + 60, false}});
    }
    // schema_version changed because the uploads table was created again.
    EXPECT_NE(queryText(file(), "PRAGMA schema_version"), schema);
    const std::string withTable = queryText(file(), "PRAGMA schema_version");
    HistoryWriter again = openWriter();  // a restart
    // After the restart, owm's success at t is older than the stored t + 60, so both the stored
    // time and the stored label stay.
    again.recordUploads({{"owm", "OpenWeatherMap", true, t, false}});
    HistoryReader reader(file());
    EXPECT_EQ(reader.uploads(),
              (std::vector<StoredUpload>{{"owm", "OpenWeatherMap (2.5)", t + 60}, {"wu", "Weather Underground", t}}));
    EXPECT_EQ(queryText(file(), "PRAGMA schema_version"), withTable) << "a second open changes no table";
    EXPECT_TRUE(warnings.empty());
}

TEST_F(HistoryStoreTest, EachSensorsSeriesIsStoredAndReadInHundredthsAndPrunedWithTheRest) {
    HistoryWriter writer = openWriter();
    const std::int64_t t = utcAtLocal({2024, 3, 30}, 20, 58);
    // Values are in hundredths, so 2125 is 21.25 °C. Two sensors and three series are written in
    // one batch together with their labels.
    writer.write({.series = {{{"w1-28-a", SeriesQuantity::temperature},
                              {{t, 2125, 2150, 2150, 2}, {t + 60, 2200, 2210, 2210, 1}}},
                             {{"temper-1-2-internal", SeriesQuantity::temperature}, {{t, -310, -300, -300, 3}}},
                             {{"temper-1-2-internal", SeriesQuantity::humidity}, {{t, 4550, 4600, 4600, 3}}}},
                  .labels = {{"w1-28-a", "Сарай"}, {"temper-1-2-internal", "temper-1-2-internal"}},
                  .now = t + 120});
    // The same minute again (a restart within it) merges; a new label replaces the old one.
    writer.write({.series = {{{"w1-28-a", SeriesQuantity::temperature}, {{t + 60, 2190, 2190, 2195, 1}}}},
                  .labels = {{"w1-28-a", "Погреб"}},
                  .now = t + 130});
    HistoryReader reader(file());
    EXPECT_EQ(
        reader.sensors(),
        (std::vector<StoredSensor>{
            {"temper-1-2-internal", "temper-1-2-internal", {SeriesQuantity::temperature, SeriesQuantity::humidity}},
            {"w1-28-a", "Погреб", {SeriesQuantity::temperature}}}));
    const auto rows = reader.sensorMinutes("w1-28-a", t, t + 3600);
    ASSERT_EQ(rows.size(), 1u);
    // The repeated minute merges as the main table does: lo 2190, hi 2210, last the newer 2195,
    // count 1 + 1 = 2.
    EXPECT_EQ(rows.at(SeriesQuantity::temperature),
              (std::vector<MinuteRow>{{t, 2125, 2150, 2150, 2}, {t + 60, 2190, 2210, 2195, 2}}));
    EXPECT_EQ(reader.sensorMinutes("w1-28-b", t, t + 3600).size(), 0u) << "no other sensor's rows";
    EXPECT_EQ(reader.sensorMinutes("temper-1-2-internal", t, t + 3600).at(SeriesQuantity::humidity),
              (std::vector<MinuteRow>{{t, 4550, 4600, 4600, 3}}));
    EXPECT_TRUE(reader.minutes(0, t + 3600).empty()) << "the shown reading's tables hold only its own";

    // The hour rows: the extremes, the mean of the minutes' last values.
    const std::int64_t hour = t - t % 3600;
    const auto hours =
        reader.sensorSeries("w1-28-a", SeriesQuantity::temperature, {Resolution::hour, hour, hour + 3600, 3600});
    // The hour row adds every last value written, including both versions of the merged minute:
    // (2150 + 2210 + 2195) / 3 = 2185. Only two minute rows remain.
    EXPECT_EQ(hours, (std::vector<ChartPoint>{{hour, 2125, 2210, (2150 + 2210 + 2195) / 3.0}}));
    const auto minutes =
        reader.sensorSeries("w1-28-a", SeriesQuantity::temperature, {Resolution::minute, t, t + 120, 60});
    EXPECT_EQ(minutes.size(), 2u);

    // Pruned with the shown reading's rows, by the newest minute of any series.
    const std::int64_t later = t + 2 * 86400;
    writer.write({.series = {{{"w1-28-a", SeriesQuantity::temperature}, {{later, 0, 0, 0, 1}}}},
                  .labels = {{"w1-28-a", "Погреб"}},
                  .now = later + 60});
    // With one day kept, pruning counts back from the newest minute of any series. The other
    // sensor's rows go, and so do the first sensor's old minutes and their hour row.
    writer.write({.pruneDays = 1, .now = later + 120});
    EXPECT_EQ(reader.sensorMinutes("w1-28-a", 0, later + 3600).at(SeriesQuantity::temperature).size(), 1u);
    EXPECT_EQ(reader.sensorMinutes("temper-1-2-internal", 0, later + 3600).size(), 0u);
    EXPECT_TRUE(reader.sensorSeries("w1-28-a", SeriesQuantity::temperature, {Resolution::hour, hour, hour + 3600, 3600})
                    .empty());
}

// The recording's plan writes to the file as the recorder's thread does,
// one step of the clock after another.
void recordAt(Recording& recording, HistoryWriter& writer, std::int64_t now, std::optional<std::int32_t> reading = {}) {
    if (reading) recording.addReading(now, *reading);
    // due returns a batch only when one is ready at that instant, and that batch is written at
    // once.
    if (auto batch = recording.due(now)) writer.write(*batch);
}

TEST_F(HistoryStoreTest, AClockThatJumpsForwardForAMinutePrunesNothing) {
    constexpr std::int64_t day = 86400;
    const std::int64_t now = utcAtLocal({2024, 3, 30}, 21);
    const struct {
        const char* what;
        int keepDays;
        std::int64_t stored;  // days of minutes before `now`
        std::int64_t jump;
    } cases[] = {
        {"11 years ahead, a year kept", 3650, 365, 4018 * day},
        {"40 days ahead, 30 days kept", 30, 29, 40 * day},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh file.
        std::filesystem::remove(file());
        HistoryWriter writer = openWriter();
        writer.write({.minutes = minutesOver(now - c.stored * day, now, [](std::int64_t t) { return int(t % 50); }),
                      .now = now});
        Recording recording(c.keepDays);
        recordAt(recording, writer, now, 1);
        recordAt(recording, writer, now + 60);
        recordAt(recording, writer, now + c.jump, 2);    // the clock ahead for a minute
        recordAt(recording, writer, now + 120);          // and back
        recordAt(recording, writer, now + 121 + 86400);  // the next day's prune, on the right clock
        HistoryReader reader(file());
        // Every stored day remains, days × 1440 rows, plus the minute recorded at now; for a year
        // that is 525,601 rows. The jump pruned nothing.
        EXPECT_EQ(reader.minutes(now - c.stored * day, now + 60).size(), std::size_t(c.stored * 1440 + 1));
        EXPECT_EQ(reader.minutes(now + c.jump, now + c.jump + 60).size(), 1u) << "the minute ahead is kept too";
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
}

TEST_F(HistoryStoreTest, AStationThatWasOffForWeeksPrunesTheDayAfterItIsBack) {
    const std::int64_t off = utcAtLocal({2024, 3, 1}, 0), back = off + 20 * 86400;
    HistoryWriter writer = openWriter();
    // Forty days of rows at 4 °C, ending when the station went off.
    writer.write({.minutes = minutesOver(off - 40 * 86400, off, [](std::int64_t) { return 4; }), .now = off});
    Recording recording(30);
    recordAt(recording, writer, back, 7);
    recordAt(recording, writer, back + 60);
    HistoryReader reader(file());
    EXPECT_EQ(reader.minutes(0, back).size(), 40u * 1440) << "the clock is too far past the newest row to prune";
    EXPECT_TRUE(warnings.empty());
    // A day after the return, the newest row is the one at back, 20 days after the old rows end.
    // Keeping 30 days before it leaves the last 10 of the old 40, and 30 × 1440 = 43200 rows go in
    // one pass.
    recordAt(recording, writer, back + 86400);
    EXPECT_EQ(reader.minutes(0, back).size(), 10u * 1440) << "30 days before the newest row are kept";
    EXPECT_EQ(warnings, (std::vector<std::string>{"pruned 43200 minute rows, from 2024-01-21T00:00:00+02:00"
                                                  " to 2024-02-19T23:59:00+02:00"}));
}

TEST_F(HistoryStoreTest, ChartsKeepEveryExtremeInAThousandPointsOfAYear) {
    const std::int64_t now = utcAtLocal({2024, 3, 30}, 21);
    const std::int64_t from = now - 366 * 86400;
    {
        HistoryWriter writer = openWriter();
        // A slow wave between -20 and 20 with one cold and one warm minute.
        const std::int64_t cold = now - 200 * 86400 + 17 * 60, warm = now - 3 * 86400 + 5 * 60;
        WriteBatch batch;
        batch.minutes = minutesOver(from, now, [&](std::int64_t t) {
            // The hour index mod 41, minus 20, gives a slow wave from -20 to 20, apart from the
            // two special minutes.
            return t == cold ? -40 : t == warm ? 35 : static_cast<std::int32_t>((t / 3600) % 41) - 20;
        });
        batch.now = now;
        writer.write(batch);
    }
    HistoryReader reader(file());
    for (std::int64_t span : {86400LL, 7 * 86400LL, 30 * 86400LL, 365 * 86400LL}) {
        const SeriesPlan plan = planSeries(now - span, now);
        const auto points = reader.series(plan);
        ASSERT_FALSE(points.empty());
        EXPECT_LE(points.size(), std::size_t(kMaxChartPoints)) << span;
        const auto lo = std::min_element(points.begin(), points.end(), [](auto& a, auto& b) { return a.lo < b.lo; });
        const auto hi = std::max_element(points.begin(), points.end(), [](auto& a, auto& b) { return a.hi < b.hi; });
        // Only the year span reaches the cold minute 200 days back, and its band is -40 - 1.
        if (span >= 365 * 86400) {
            EXPECT_EQ(lo->lo, -41) << "the cold minute's band";
        }
        // The warm minute lies three days back, outside the day span, so only week and longer
        // spans show its band of 35 + 1.
        if (span >= 7 * 86400) {
            EXPECT_EQ(hi->hi, 36) << span;
        }
        for (const ChartPoint& p : points) {
            // Every point lies on a bucket boundary counted from plan.from, and its mean lies
            // within its own band.
            EXPECT_EQ((p.t - plan.from) % plan.bucket, 0);
            EXPECT_TRUE(p.lo <= p.mean && p.mean <= p.hi);
        }
    }
}

// Through the 25-hour 27.10, with its hour 03:00 twice: each extreme is
// dated by the first minute that reached it.
TEST_F(HistoryStoreTest, ExtremesAndRecordsGiveTheFirstMinuteOfEachAndTheDayOnceItsMinutesAreGone) {
    const std::int64_t cold = utcAtLocal({2024, 10, 26}, 3, 10), coldAgain = utcAtLocal({2024, 10, 26}, 5);
    const std::int64_t firstHalfPastThree = utcAtLocal({2024, 10, 27}, 2, 30) + 3600;  // 03:30 +03:00
    const std::int64_t secondHalfPastThree = firstHalfPastThree + 3600;                // 03:30 +02:00
    {
        HistoryWriter writer = openWriter();
        const std::int64_t from = utcAtLocal({2024, 10, 25}, 0), to = utcAtLocal({2024, 10, 29}, 0);
        // 5 °C throughout, except two -7 dips on one day and 12 at both 03:30s of the 25-hour day.
        writer.write({.minutes = minutesOver(from, to,
                                             [&](std::int64_t t) {
                                                 if (t == cold || t == coldAgain) return -7;
                                                 return t == firstHalfPastThree || t == secondHalfPastThree ? 12 : 5;
                                             }),
                      .now = to});
    }
    HistoryReader reader(file());
    const struct {
        Date from, to;
        SpanExtremes expected;
    } cases[] = {
        {{2024, 10, 25},
         {2024, 10, 28},
         {Extreme{-8, {2024, 10, 26}, cold}, Extreme{13, {2024, 10, 27}, firstHalfPastThree}}},
        {{2024, 10, 27},
         {2024, 10, 27},
         {Extreme{4, {2024, 10, 27}, utcAtLocal({2024, 10, 27}, 0)}, Extreme{13, {2024, 10, 27}, firstHalfPastThree}}},
        {{2024, 10, 28},
         {2024, 10, 28},
         {Extreme{4, {2024, 10, 28}, utcAtLocal({2024, 10, 28}, 0)},
          Extreme{6, {2024, 10, 28}, utcAtLocal({2024, 10, 28}, 0)}}},
        {{2024, 11, 1}, {2024, 11, 30}, {}},
    };
    // Extremes come from the minute bands, so the -7 dips give -8 and the 12 peaks give 13. A span
    // with no rows gives empty extremes.
    for (const auto& c : cases) EXPECT_EQ(reader.extremes(c.from, c.to), c.expected) << isoDate(c.from);
    // Minutes pruned: the day row still knows the value and its day, not its minute.
    Database(file(), SQLITE_OPEN_READWRITE).exec("DELETE FROM minutes WHERE t<1729980000");  // 27.10 01:00 +03:00
    // The low's minutes are gone, so it comes from its day row alone, with the day but no minute.
    // The high's minute is still stored and keeps its time.
    const SpanExtremes records = reader.extremes({1970, 1, 1}, {9999, 12, 31});
    EXPECT_EQ(records.lo, (Extreme{-8, {2024, 10, 26}, std::nullopt}));
    EXPECT_EQ(records.hi, (Extreme{13, {2024, 10, 27}, firstHalfPastThree}));
}

// Each local day a point, its mean from its own 23, 24 or 25 hours; the
// months count the days with a lowest reading below 0 °C.
TEST_F(HistoryStoreTest, DayPointsFollowTheLocalCalendarAndMonthsCountTheirFrostDays) {
    // Each day a value of its own: an hour of the next or the previous day
    // would move its mean.
    const std::map<Date, std::int32_t> values = {{{2024, 2, 28}, -2}, {{2024, 2, 29}, 2}, {{2024, 3, 30}, 0},
                                                 {{2024, 3, 31}, 1},  {{2024, 4, 1}, -4}, {{2024, 10, 27}, 7}};
    {
        // Each day is written in its own batch, with now at the next local midnight.
        HistoryWriter writer = openWriter();
        for (const auto& [day, value] : values)
            writer.write({.minutes = minutesOver(utcAtLocal(day, 0), utcAtLocal(addDays(day, 1), 0),
                                                 [value = value](std::int64_t) { return value; }),
                          .now = utcAtLocal(addDays(day, 1), 0)});
    }
    HistoryReader reader(file());
    const std::int64_t now = utcAtLocal({2025, 3, 20}, 12);
    const SeriesPlan plan = planDailySeries(now - 365 * 86400, now);
    std::vector<ChartPoint> expected;
    for (const auto& [day, value] : values)
        if (utcAtLocal(day, 0) >= plan.from)
            expected.push_back({utcAtLocal(day, 0), value - 1.0, value + 1.0, value * 1.0});
    EXPECT_EQ(reader.series(plan), expected);
    EXPECT_EQ(expected.size(), 4u) << "February is more than a year back";
    // Frost days follow each day's lowest band. In March the 0 °C day has lo -1 and counts, while
    // the 1 °C day has lo 0 and does not, which gives 1 and 2 for March.
    EXPECT_EQ(reader.frostDays({2024, 1, 1}, {2024, 12, 31}),
              (std::vector<MonthFrost>{{2024, 2, 1, 2}, {2024, 3, 1, 2}, {2024, 4, 1, 1}, {2024, 10, 0, 1}}));
}

// The frost fit's nights: the evening's hour in local time (Kyiv leaves
// summer time on 25 October) and the night's lowest, newest first; a night
// without its evening's hour is left out.
TEST_F(HistoryStoreTest, FrostNightsPairTheEveningsHourWithTheNightsLowest) {
    openWriter();
    std::string rows;
    for (int day = 1; day <= 30; ++day) {
        // The day key adds the day of the month to the month's base key, and each night's low is
        // the day minus 5.
        rows += "INSERT INTO days(day,night_lo,night_over) VALUES(" + std::to_string(20261000 + day) + "," +
                std::to_string(day - 5) + ",1);";
        // The offset drops from 3 to 2 hours from day 25 on, so the UTC instant of 18:00 local
        // moves one hour later.
        const std::int64_t utcOffset = day < 25 ? 3 * 3600 : 2 * 3600;
        const std::int64_t evening = 1790866800 + 3 * 3600 + (day - 1) * 86400 - utcOffset;  // 18:00 local
        // Day 2 gets no 18:00 hour row, so its night is left out: 29 of 30 remain.
        if (day != 2)
            rows +=
                "INSERT INTO hours VALUES(" + std::to_string(evening) + ",0,0," + std::to_string(60 * day) + ",60);";
        rows += "INSERT INTO hours VALUES(" + std::to_string(evening + 3600) + ",0,0,6000,60);";  // 19:00: not it
    }
    Database(file(), SQLITE_OPEN_READWRITE).exec(rows.c_str());
    HistoryReader reader(file());
    const std::vector<FrostNight> nights = reader.frostNights(18 * 60, "");
    ASSERT_EQ(nights.size(), 29u);
    EXPECT_EQ(nights.front().day, 20261030);
    // The newest night is day 30, with a low of 30 - 5 = 25.
    EXPECT_EQ(reader.newestNight(), (std::pair<Date, std::int32_t>{{2026, 10, 30}, 25}));
    EXPECT_EQ(nights.front().evening, 30.0);
    EXPECT_EQ(nights.front().minimum, 25.0);
    EXPECT_EQ(nights.back().evening, 1.0);
    EXPECT_TRUE(std::none_of(nights.begin(), nights.end(), [](const FrostNight& n) { return n.evening == 2.0; }));
}

// Each night's dew point is the named sensor's dew-point hour at the
// evening's hour, in °C: not another sensor's, not its humidity, none where
// the hour is not stored. On 60 such nights the fit finds the coefficients
// the minimums were made with (rounded to whole °C as the day rows are).
TEST_F(HistoryStoreTest, FrostNightsTakeTheNamedSensorsDewPointAndTheFitLearnsFromIt) {
    openWriter();
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> evening(-5.0, 20.0), spread(1.0, 12.0);
    // Each night's low is made from these coefficients applied to that evening's temperature and
    // dew point, then rounded to whole degrees.
    const double a = 0.55, b = 0.35, c = -2.5;
    std::string rows = "INSERT INTO sensors VALUES(1,'hid-b','Дом'),(2,'w1-a','Сад');";
    const Date first{2026, 10, 1};
    for (int i = 0; i < 60; ++i) {
        const Date day = addDays(first, i);
        const std::int64_t hour = utcAtLocal(day, 18);
        const double t = evening(random), td = t - spread(random);
        // Hour totals are hundredths summed over 60 minutes, so a dew point in °C becomes value ×
        // 100 × 60.
        const auto centi = [](double celsius) { return std::to_string(std::lround(celsius * 100) * 60); };
        rows += "INSERT INTO days(day,night_lo,night_over) VALUES(" + std::to_string(dateKey(day)) + "," +
                std::to_string(std::lround(a * t + b * td + c)) + ",1);";
        // The main hour row holds t × 60 rounded over 60 minutes, so the evening reads back within
        // 1/60 of a degree.
        rows += "INSERT INTO hours VALUES(" + std::to_string(hour) + ",0,0," + std::to_string(std::lround(t * 60)) +
                ",60);";
        const std::string at = std::to_string(hour);
        // Sensor 2's dew-point row at 18:00; night 7 gets none.
        if (i != 7) rows += "INSERT INTO sensor_hours VALUES(2,2," + at + ",0,0," + centi(td) + ",60);";
        rows += "INSERT INTO sensor_hours VALUES(2,1," + at + ",0,0," + centi(80) + ",60);";              // humidity
        rows += "INSERT INTO sensor_hours VALUES(1,2," + at + ",0,0," + centi(td + 9) + ",60);";          // indoors
        rows += "INSERT INTO sensor_hours VALUES(2,2," + std::to_string(hour + 3600) + ",0,0,6000,60);";  // 19:00
    }
    Database(file(), SQLITE_OPEN_READWRITE).exec(rows.c_str());
    HistoryReader reader(file());

    // The evening minute 18:40 falls inside the 18:00 hour row, so the 19:00 rows are not used.
    const std::vector<FrostNight> nights = reader.frostNights(18 * 60 + 40, "w1-a");
    ASSERT_EQ(nights.size(), 60u);
    // The same seed replays the same draws in the same order, giving each night's t and td.
    std::mt19937 again(20261217);
    std::vector<std::pair<double, double>> made;
    for (int i = 0; i < 60; ++i) {
        const double t = evening(again), td = t - spread(again);
        made.emplace_back(t, td);
    }
    for (int i = 0; i < 60; ++i) {
        const FrostNight& night = nights[59 - i];  // newest first
        SCOPED_TRACE(night.day);
        EXPECT_EQ(night.day, dateKey(addDays(first, i)));
        EXPECT_NEAR(night.evening, made[i].first, 1.0 / 60);
        if (i == 7) {
            EXPECT_FALSE(night.eveningDewPoint);
            continue;
        }
        ASSERT_TRUE(night.eveningDewPoint);
        // td was rounded to hundredths before being stored, so it reads back within 0.005.
        EXPECT_NEAR(*night.eveningDewPoint, made[i].second, 0.006);
    }
    const auto fit = fitFrostNights(nights);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->usesDewPoint);
    // Night 7 has no dew point, and the fit uses the other 59 nights.
    EXPECT_EQ(fit->nights, 59u);
    // The tolerances allow for the night lows being rounded to whole degrees.
    EXPECT_NEAR(fit->a, a, 0.06);
    EXPECT_NEAR(fit->b, b, 0.06);
    EXPECT_NEAR(fit->c, c, 0.5);

    // With no sensor named, or an unknown one, every night is still returned, but none has a dew
    // point.
    for (const char* none : {"", "no-such-sensor"}) {
        const auto without = reader.frostNights(18 * 60, none);
        ASSERT_EQ(without.size(), 60u);
        EXPECT_TRUE(std::none_of(without.begin(), without.end(), [](const FrostNight& n) { return n.eveningDewPoint; }))
            << none;
    }
}

TEST_F(HistoryStoreTest, ADamagedFileIsMovedAsideWithItsLogAndANewOneStarted) {
    // 8 KiB of the letter x, which is not an SQLite file.
    const std::string garbage(8192, 'x');
    test::writeFile(file(), garbage);
    test::writeFile(folder / "history.db-wal", "old log");
    {
        HistoryWriter writer = openWriter();
        writer.write({.minutes = {{600, 1, 1, 1, 1}}, .now = 700});
    }
    ASSERT_EQ(warnings.size(), 1u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 3u) << ::testing::PrintToString(names);
    const std::string aside = names[1];
    EXPECT_TRUE(aside.starts_with("history.db.damaged-")) << aside;
    // The single warning names the copy, so that line tells where the old data went.
    EXPECT_NE(warnings[0].find(aside), std::string::npos) << warnings[0];
    EXPECT_EQ(test::readFile(folder / aside), garbage);
    EXPECT_EQ(test::readFile(folder / (aside + "-wal")), "old log");
    // The new file holds only the batch written after the move.
    EXPECT_EQ(HistoryReader(file()).minutes(0, 3600).size(), 1u);
}

TEST_F(HistoryStoreTest, DamageBehindASoundHeaderIsFoundByTheCheckAndTheReaderFollowsTheNewFile) {
    const std::int64_t t = utcAtLocal({2024, 3, 1}, 0);
    {
        HistoryWriter writer = openWriter();
        writer.write({.minutes = minutesOver(t, t + 10 * 86400, [](std::int64_t) { return 1; }), .now = t});
    }
    std::string bytes = test::readFile(file());
    // Scrambles the 16 KiB that start 80 KiB into the file, well past the header, so opening still
    // succeeds.
    for (std::size_t i = 20 * 4096; i < 24 * 4096; ++i) bytes[i] = char(i * 7);
    test::writeFile(file(), bytes);

    HistoryWriter writer = openWriter();
    HistoryReader reader(file());
    EXPECT_TRUE(warnings.empty()) << "the header is sound";
    // Only the explicit check finds the damage, and it reports it in one line.
    writer.checkFile();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].find("***"), std::string::npos) << "SQLite's heading, not its finding: " << warnings[0];
    writer.write({.minutes = {{t, 5, 5, 5, 1}}, .now = t});
    // The reader notices that the file at the name has changed, reopens it and sees only the new
    // row.
    reader.reopenIfReplaced();
    EXPECT_EQ(reader.minutes(t, t + 20 * 86400), (std::vector<MinuteRow>{{t, 5, 5, 5, 1}}));
}

TEST_F(HistoryStoreTest, AnythingButARegularFileIsRefusedAtOnce) {
    using namespace std::chrono_literals;
    const auto fifo = [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    const auto elsewhere = folder / "elsewhere";
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        // root writes into read-only folders; this it cannot open
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"a FIFO", fifo},
        {"a link to a FIFO",
         [&](const std::filesystem::path& p) {
             fifo(elsewhere);
             std::filesystem::create_symlink(elsewhere, p);
         }},
        {"a device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(file());
        // Opening runs on another thread, so a writer blocked on a FIFO cannot hang the test; the
        // test waits at most five seconds.
        auto opening = std::async(std::launch::async, [this] {
            try {
                openWriter();
                return std::string("opened");
            } catch (const FileError& e) {
                return std::string(e.what());
            }
        });
        if (opening.wait_for(5s) == std::future_status::timeout) {
            // A writer lets a reader that waits on the FIFO go.
            ::close(::open(file().c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the start waits on what is at the name";
        }
        // A successful open returns "opened", which does not contain the file name, so only a
        // FileError that names the file passes.
        EXPECT_NE(opening.get().find("history.db"), std::string::npos);
        EXPECT_TRUE(warnings.empty());
        // remove_all removes a folder, a FIFO or a link alike; the link's target is removed
        // separately.
        std::filesystem::remove_all(file());
        std::filesystem::remove(elsewhere);
    }
}

TEST_F(HistoryStoreTest, ALinkToARegularFileIsAHistoryLikeAnyOther) {
    const auto target = folder / "kept-elsewhere.db";
    // An empty target file, which SQLite opens as a new, empty database.
    test::writeFile(target, "");
    std::filesystem::create_symlink(target, file());
    const std::int64_t t = utcAtLocal({2024, 3, 30}, 0);
    {
        HistoryWriter writer = openWriter();
        writer.write({.minutes = {{t, 1, 1, 1, 1}}, .now = t});
        writer.write({.minutes = {{t + 60, 2, 2, 2, 1}}, .now = t + 60});
    }
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // The rows reached the link's target, read here through its own path.
    EXPECT_EQ(HistoryReader(target).minutes(t, t + 120).size(), 2u);
}

// The rows of the file at the name, once it has `count` of them.
std::vector<MinuteRow> rowsOnce(const std::filesystem::path& file, std::size_t count) {
    using namespace std::chrono_literals;
    // The recorder writes on its own thread, so this polls up to 200 times at 50 ms, about ten
    // seconds. A file that is not there yet throws FileError and counts as no rows.
    std::vector<MinuteRow> rows;
    for (int i = 0; i < 200 && rows.size() < count; ++i) {
        std::this_thread::sleep_for(50ms);
        try {
            rows = HistoryReader(file).minutes(0, std::int64_t(1) << 40);
        } catch (const FileError&) {
            // not there yet
        }
    }
    return rows;
}

TEST_F(HistoryStoreTest, AFileDeletedWhileRecordingIsStartedAnewWithTheNextBatch) {
    const std::int64_t t = utcAtLocal({2024, 3, 30}, 21);
    test::UtcClock clock{t + 10};
    HistoryWriter writer = openWriter();
    {
        // Keeps 3650 days; each batch goes straight to the writer and each warning into warnings.
        Recorder recorder(
            clock, 3650, [&](const WriteBatch& b) { writer.write(b); },
            [&](const std::string& line) { warnings.push_back(line); });
        recorder.addReading(3);
        clock.set(t + 60);
        // A reading followed by a tick in the next minute makes the recorder hand over the first
        // minute's batch.
        recorder.onTick();
        ASSERT_EQ(rowsOnce(file(), 1).size(), 1u);
        HistoryReader stillOpen(file());  // as the page's reader is
        // The name is removed while a reader still has the file open.
        std::filesystem::remove(file());
        recorder.addReading(-4);
        clock.set(t + 120);
        recorder.onTick();
        // The next batch lands in a new file that holds only the minute at t + 60 with the reading
        // -4.
        EXPECT_EQ(rowsOnce(file(), 1), (std::vector<MinuteRow>{{t + 60, -4, -4, -4, 1}}));
    }
    EXPECT_EQ(warnings,
              (std::vector<std::string>{file().string() + " was deleted while running; a new one is started"}));
    EXPECT_EQ(HistoryReader(file()).minutes(0, t + 180).size(), 1u);
}

TEST_F(HistoryStoreTest, AFileReplacedWhileRunningGetsTheNextBatch) {
    const std::int64_t t = utcAtLocal({2024, 3, 30}, 21);
    HistoryWriter writer = openWriter();
    writer.write({.minutes = {{t, 1, 1, 1, 1}}, .now = t + 60});
    const auto backup = folder / "backup.db";
    {
        HistoryWriter other(backup, [](const std::string&) {});
        // The backup holds a row from a day earlier, which is not in the running file.
        other.write({.minutes = {{t - 86400, 9, 9, 9, 1}}, .now = t});
    }
    std::filesystem::rename(backup, file());  // a backup put back
    writer.write({.minutes = {{t + 60, 2, 2, 2, 1}}, .now = t + 120});
    EXPECT_EQ(warnings, (std::vector<std::string>{file().string() +
                                                  " was replaced while running; the readings go on into the file now"
                                                  " there"}));
    // The swapped-in file's own row plus the one written after the swap; the row at t from the
    // replaced file is absent.
    EXPECT_EQ(HistoryReader(file()).minutes(0, t + 180),
              (std::vector<MinuteRow>{{t - 86400, 9, 9, 9, 1}, {t + 60, 2, 2, 2, 1}}));
}

TEST_F(HistoryStoreTest, AWriteThatFailsKeepsNothingOfItsBatchAndTheNextOneWorks) {
    HistoryWriter writer = openWriter();
    const std::int64_t t = utcAtLocal({2024, 3, 30}, 0);
    writer.write({.minutes = {{t, 1, 1, 1, 1}}, .now = t});
    WriteBatch big;
    big.minutes = minutesOver(t + 60, t + 20 * 86400, [](std::int64_t) { return 3; });
    big.now = t + 20 * 86400;
    {
        // Limits file size to the current size plus 4096 bytes, which the 20-day batch exceeds.
        const test::FileSizeLimit limit(std::filesystem::file_size(file()) + 4096);
        EXPECT_THROW(writer.write(big), FileError);
    }
    HistoryReader reader(file());
    // The failed batch left no row behind; only the first minute is there.
    EXPECT_EQ(reader.minutes(t, t + 30 * 86400).size(), 1u);
    writer.write(big);
    // The limit ends with its scope, and the same batch is then written in full.
    EXPECT_EQ(reader.minutes(t, t + 30 * 86400).size(), 1u + big.minutes.size());
}

}  // namespace
}  // namespace nembra
