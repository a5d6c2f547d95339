// history.db: the minute rows, the hour rows the long charts read, and the
// day rows, in SQLite with write-ahead logging. One connection writes (the
// recorder's thread), another reads (the page server's thread).
//
//   minutes(t, lo, hi, last, n)   t: the minute's start, UTC seconds
//   hours(t, lo, hi, total, n)    t: the hour's start; total: sum of its minutes' last values
//   days(day, lo, hi, t13, t21, f13, night_lo, night_over)   day: 20240331, local
// These three hold the shown reading in whole °C. Beside them, every
// sensor's series in hundredths (quantity: see sensor_series.h):
//   sensors(id, name, label)
//   sensor_minutes(sensor, quantity, t, lo, hi, last, n)
//   sensor_hours(sensor, quantity, t, lo, hi, total, n)
// and each upload target's last success (UTC seconds), made on every open
// whatever the version, so that an older station still opens the file:
//   uploads(target, title, last_ok)
// PRAGMA user_version tells the schema: 0 for the first files (the three
// tables only), kHistorySchemaVersion now.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/days.h"
#include "history/minutes.h"
#include "history/recording.h"
#include "history/site.h"
#include "weather/frost_fit.h"

namespace nembra {

class Statement;

inline constexpr int kHistorySchemaVersion = 1;

// The file a name stands for: its device and inode, whatever its contents.
struct FileInode {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileInode&) const = default;
};

class HistoryWriter {
public:
    using Warning = std::function<void(const std::string& line)>;

    // Opens `file`, creating it with its tables when missing, and brings a
    // file of an older schema up to date in one transaction; a file of a
    // newer one is refused (FileError) and left untouched. A damaged file
    // is moved aside as "<file>.damaged-<UTC time>", with its log, never
    // deleted; `warn` gets one line and a new file is started. Throws
    // FileError when the file cannot be opened, created or moved, and at
    // once when something other than a regular file has its name.
    HistoryWriter(const std::filesystem::path& file, Warning warn);
    ~HistoryWriter();

    // SQLite's quick check of the whole file, which takes a while on years of
    // rows: the recorder's thread runs it once. A damaged file is moved
    // aside and a new one started, as above. Throws FileError.
    void checkFile();

    // The whole batch in one transaction, or nothing of it. A write that
    // finds the file damaged moves it aside before it throws. A file deleted
    // meanwhile is started anew, a replaced one written from then on; `warn`
    // gets one line. A prune that deletes rows is told in one line too.
    // Throws FileError.
    void write(const WriteBatch& batch);

    // Stores each target's success when it is later than the stored one,
    // in one transaction. Throws FileError.
    void recordUploads(const std::vector<UploadStatus>& uploads);

private:
    struct Connection;
    struct PrunedRows {
        std::int64_t rows, first, last;
    };
    Connection& connection();
    void openAtPath();
    void connect();
    void startAnew(const std::string& why);
    void followThePath();
    void writeMinute(const MinuteRow& row);
    void writeCapture(const Capture& capture);
    void writeSeries(const WriteBatch& batch);
    void closeNights(std::int64_t now);
    std::optional<std::int64_t> newestUpTo(std::int64_t now);
    std::optional<PrunedRows> prune(std::int64_t before);

    std::filesystem::path file_;
    Warning warn_;
    std::unique_ptr<Connection> connection_;
    std::optional<FileInode> opened_;  // what file_ named when the connection was opened
};

class HistoryReader final : public HistorySource {
public:
    // Opens an existing history.db for reading. Throws FileError.
    explicit HistoryReader(const std::filesystem::path& file);
    ~HistoryReader() override;

    // Opens the file again when it is another one now (the writer started a
    // new one in place of a damaged file). Throws FileError.
    void reopenIfReplaced();

    std::vector<ChartPoint> series(const SeriesPlan& plan) override;
    std::vector<MinuteRow> minutes(std::int64_t from, std::int64_t to) override;
    std::vector<DayRow> days(const Date& from, const Date& to) override;
    HitRate hitRate() override;
    SpanExtremes extremes(const Date& from, const Date& to) override;
    std::vector<MonthFrost> frostDays(const Date& from, const Date& to) override;
    std::int64_t databaseBytes() override;
    std::vector<StoredSensor> sensors() override;
    std::vector<StoredUpload> uploads() override;
    std::map<SeriesQuantity, std::vector<MinuteRow>> sensorMinutes(const std::string& name, std::int64_t from,
                                                                   std::int64_t to) override;
    std::vector<ChartPoint> sensorSeries(const std::string& name, SeriesQuantity quantity,
                                         const SeriesPlan& plan) override;

    std::vector<FrostNight> frostNights(int eveningMinute, const std::string& dewPointSensor) override;
    std::optional<std::pair<Date, std::int32_t>> newestNight() override;

private:
    struct Connection;
    void open();
    std::optional<std::int64_t> sensorIdOf(const std::string& name);
    std::vector<ChartPoint> daySeries(const SeriesPlan& plan);
    std::optional<Extreme> extreme(Statement& day, Statement& minute, const Date& from, const Date& to);

    std::filesystem::path file_;
    std::uint64_t inode_ = 0;
    std::unique_ptr<Connection> connection_;
};

}  // namespace nembra
