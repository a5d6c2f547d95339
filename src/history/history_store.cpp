#include "history/history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <system_error>

#include "core/clock.h"
#include "history/sqlite_db.h"

namespace nembra {

namespace {

// The tables of the shown reading, in whole °C, as the first files had them
// (user_version 0): they stay as they are.
constexpr const char* kShownSchema =
    "CREATE TABLE IF NOT EXISTS minutes(t INTEGER PRIMARY KEY, lo INTEGER NOT NULL, hi INTEGER NOT NULL,"
    " last INTEGER NOT NULL, n INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS hours(t INTEGER PRIMARY KEY, lo INTEGER NOT NULL, hi INTEGER NOT NULL,"
    " total INTEGER NOT NULL, n INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS days(day INTEGER PRIMARY KEY, lo INTEGER, hi INTEGER, t13 INTEGER, t21 INTEGER,"
    " f13 INTEGER, night_lo INTEGER, night_over INTEGER NOT NULL DEFAULT 0);";

// Version 1 adds every sensor's series in hundredths; quantity as in
// sensor_series.h. Keyed by series first: a chart or an export reads one.
constexpr const char* kSensorSchema =
    "CREATE TABLE IF NOT EXISTS sensors(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, label TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS sensor_minutes(sensor INTEGER NOT NULL, quantity INTEGER NOT NULL,"
    " t INTEGER NOT NULL, lo INTEGER NOT NULL, hi INTEGER NOT NULL, last INTEGER NOT NULL, n INTEGER NOT NULL,"
    " PRIMARY KEY(sensor, quantity, t)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS sensor_hours(sensor INTEGER NOT NULL, quantity INTEGER NOT NULL,"
    " t INTEGER NOT NULL, lo INTEGER NOT NULL, hi INTEGER NOT NULL, total INTEGER NOT NULL, n INTEGER NOT NULL,"
    " PRIMARY KEY(sensor, quantity, t)) WITHOUT ROWID;";

constexpr const char* kUpsertSensor =
    "INSERT INTO sensors(name,label) VALUES(?1,?2) ON CONFLICT(name) DO UPDATE SET label=excluded.label"
    " WHERE label<>excluded.label";
constexpr const char* kSensorId = "SELECT id FROM sensors WHERE name=?";
constexpr const char* kUpsertSensorMinute =
    "INSERT INTO sensor_minutes VALUES(?,?,?,?,?,?,?) ON CONFLICT DO UPDATE SET lo=min(lo,excluded.lo),"
    " hi=max(hi,excluded.hi), last=excluded.last, n=n+excluded.n";
constexpr const char* kUpsertSensorHour =
    "INSERT INTO sensor_hours VALUES(?,?,?,?,?,?,1) ON CONFLICT DO UPDATE SET lo=min(lo,excluded.lo),"
    " hi=max(hi,excluded.hi), total=total+excluded.total, n=n+1";

// A minute written twice (a restart within the minute) is merged; its hour
// then counts it twice, which moves that hour's mean a little, no extreme.
constexpr const char* kUpsertMinute =
    "INSERT INTO minutes VALUES(?,?,?,?,?) ON CONFLICT(t) DO UPDATE SET lo=min(lo,excluded.lo),"
    " hi=max(hi,excluded.hi), last=excluded.last, n=n+excluded.n";
constexpr const char* kUpsertHour =
    "INSERT INTO hours VALUES(?,?,?,?,1) ON CONFLICT(t) DO UPDATE SET lo=min(lo,excluded.lo),"
    " hi=max(hi,excluded.hi), total=total+excluded.total, n=n+1";
// Each upload target's last success. Made on every open, not by a schema
// version: an older station opens the file as before and never sees it.
constexpr const char* kUploadsSchema =
    "CREATE TABLE IF NOT EXISTS uploads(target TEXT PRIMARY KEY, title TEXT NOT NULL, last_ok INTEGER NOT NULL)";
// Never moved back: a success heard late (a restart) keeps the later one.
constexpr const char* kUpsertUpload =
    "INSERT INTO uploads VALUES(?1,?2,?3) ON CONFLICT(target) DO UPDATE SET title=excluded.title,"
    " last_ok=excluded.last_ok WHERE excluded.last_ok>uploads.last_ok";

// min() and max() of a NULL are NULL: a day row made by a capture has none yet.
constexpr const char* kUpsertDay =
    "INSERT INTO days(day,lo,hi) VALUES(?,?,?) ON CONFLICT(day) DO UPDATE SET"
    " lo=coalesce(min(lo,excluded.lo),excluded.lo), hi=coalesce(max(hi,excluded.hi),excluded.hi)";
constexpr const char* kCapture13 =
    "INSERT INTO days(day,t13) VALUES(?,?) ON CONFLICT(day) DO UPDATE SET t13=excluded.t13";
constexpr const char* kCapture21 =
    "INSERT INTO days(day,t21,f13) VALUES(?,?,?) ON CONFLICT(day) DO UPDATE SET t21=excluded.t21, f13=excluded.f13";

// Anything at the name but a regular file (a FIFO, a folder, a device) is
// refused before it is opened: opening a FIFO for reading waits for a writer
// that never comes. A symbolic link to a regular file is fine.
void refuseAllButARegularFile(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return;
    throw FileError(file.string() + ": not a regular file");
}

// An empty or missing file becomes a new database. The header is read here,
// before SQLite opens the file: closing a connection on a file that is not a
// database would delete the log beside it. O_NONBLOCK: whatever took the
// place of the regular file since the check cannot hold the thread.
bool hasDatabaseHeader(const std::filesystem::path& file) {
    refuseAllButARegularFile(file);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat status {};
    char header[16] = {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const ssize_t n = regular ? ::read(fd, header, sizeof header) : -1;
    ::close(fd);
    if (!regular) throw FileError(file.string() + ": not a regular file");
    return n == 0 ||
           (n == sizeof header && std::string_view(header, sizeof header) == std::string_view("SQLite format 3\0", 16));
}

std::filesystem::path withSuffix(const std::filesystem::path& file, const std::string& suffix) {
    return file.string() + suffix;
}

// Renames the file and its log and index to a free "<file>.damaged-<stamp>[-n]".
std::filesystem::path moveAside(const std::filesystem::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, ".damaged-%Y%m%dT%H%M%SZ", &utc);
    std::filesystem::path aside = withSuffix(file, stamp);
    for (int n = 2; std::filesystem::exists(aside); ++n) aside = withSuffix(file, stamp + ("-" + std::to_string(n)));
    for (const char* part : {"-wal", "-shm", ""}) {
        std::error_code error;
        const auto from = withSuffix(file, part);
        if (*part && !std::filesystem::exists(from, error)) continue;
        std::filesystem::rename(from, withSuffix(aside, part), error);
        if (error) throw FileError("cannot move " + from.string() + " aside: " + error.message());
    }
    return aside;
}

// What the path names now: none when nothing is there.
std::optional<FileInode> identityOf(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    return FileInode{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// SQLite's check gives "ok", or its findings one a line, after a heading
// ("*** in database main ***") that says nothing of what is wrong.
std::string firstFinding(Database& db) {
    Statement check(db.handle(), "PRAGMA quick_check");
    std::string first;
    while (check.step()) {
        std::string line = check.text(0);
        if (line.starts_with("*** ")) continue;
        if (first.empty()) first = std::move(line);
    }
    return first.empty() ? std::string("no finding given") : first;
}

// The log and index of a deleted file, left at its name, would be read into
// the new file started there.
void forgetTheLog(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const char* part : {"-wal", "-shm"}) std::filesystem::remove(withSuffix(file, part), ignored);
}

std::int64_t fileSize(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// `file`, unless it is there and no database.
const std::filesystem::path& databaseFile(const std::filesystem::path& file) {
    if (!hasDatabaseHeader(file)) throw SqliteFailure(file.string() + ": not a database", SQLITE_NOTADB);
    return file;
}

// Before anything is written to it, even the log's mode: a file of a newer
// version is left as it is.
int schemaVersion(Database& db, const std::filesystem::path& file) {
    const int version = std::stoi(db.text("PRAGMA user_version"));
    if (version > kHistorySchemaVersion)
        throw FileError(file.string() + " was written by a newer version of the station (schema " +
                        std::to_string(version) + ", this one knows up to " + std::to_string(kHistorySchemaVersion) +
                        "); it is left as it is");
    return version;
}

// A new file gets every table, a file of an older version the ones it
// lacks, in one transaction with its new version: the rows it has stay.
void bringUpToDate(Database& db, int version) {
    if (version == kHistorySchemaVersion) return;
    db.exec("BEGIN IMMEDIATE");
    try {
        db.exec(kShownSchema);
        db.exec(kSensorSchema);
        db.exec(("PRAGMA user_version=" + std::to_string(kHistorySchemaVersion)).c_str());
        db.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The file opened for writing with its log, brought up to date.
struct WritableFile {
    explicit WritableFile(const std::filesystem::path& file)
        : db(databaseFile(file), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        const int version = schemaVersion(db, file);
        if (db.text("PRAGMA journal_mode=WAL") != "wal")
            throw FileError(file.string() + ": cannot keep a write-ahead log here");
        db.exec("PRAGMA synchronous=NORMAL");
        bringUpToDate(db, version);
        db.exec(kUploadsSchema);
    }

    Database db;
};

}  // namespace

// The connection with its statements, which go before it.
struct HistoryWriter::Connection {
    explicit Connection(const std::filesystem::path& file) : file(file) {}

    WritableFile file;
    Database& db = file.db;
    Statement minute{db.handle(), kUpsertMinute};
    Statement hour{db.handle(), kUpsertHour};
    Statement day{db.handle(), kUpsertDay};
    Statement capture13{db.handle(), kCapture13};
    Statement capture21{db.handle(), kCapture21};
    Statement sensor{db.handle(), kUpsertSensor};
    Statement sensorId{db.handle(), kSensorId};
    Statement sensorMinute{db.handle(), kUpsertSensorMinute};
    Statement sensorHour{db.handle(), kUpsertSensorHour};
    Statement upload{db.handle(), kUpsertUpload};
    Statement openNights{db.handle(), "SELECT day FROM days WHERE night_over=0 AND day<?"};
    Statement nightLo{db.handle(), "SELECT min(lo) FROM minutes WHERE t>=? AND t<?"};
    Statement closeNight{db.handle(), "UPDATE days SET night_lo=?, night_over=1 WHERE day=?"};
    // Of any series: a station whose readings are all from other sensors prunes too.
    Statement newestUpTo{db.handle(),
                         "SELECT max(t) FROM (SELECT max(t) AS t FROM minutes WHERE t<=?1"
                         " UNION ALL SELECT max(t) FROM sensor_minutes WHERE t<=?1)"};
    Statement pruned{db.handle(), "SELECT count(*), min(t), max(t) FROM minutes WHERE t<?"};
    Statement pruneMinutes{db.handle(), "DELETE FROM minutes WHERE t<?"};
    Statement pruneHours{db.handle(), "DELETE FROM hours WHERE t<?"};
    Statement pruneDays{db.handle(), "DELETE FROM days WHERE day<?"};
    Statement pruneSensorMinutes{db.handle(), "DELETE FROM sensor_minutes WHERE t<?"};
    Statement pruneSensorHours{db.handle(), "DELETE FROM sensor_hours WHERE t<?"};
};

HistoryWriter::HistoryWriter(const std::filesystem::path& file, Warning warn) : file_(file), warn_(std::move(warn)) {
    openAtPath();
}

void HistoryWriter::openAtPath() {
    try {
        connect();
    } catch (const SqliteFailure& failure) {
        if (!failure.damagedFile()) throw;
        startAnew(failure.what());
    }
}

void HistoryWriter::connect() {
    connection_ = std::make_unique<Connection>(file_);
    opened_ = identityOf(file_);
}

void HistoryWriter::startAnew(const std::string& why) {
    connection_.reset();  // a file with a sound header keeps what its log held: closing checkpoints it
    const auto aside = moveAside(file_);
    // SQLite's check lists one problem a line: the first says enough.
    warn_(file_.string() + " is damaged (" + why.substr(0, why.find('\n')) + "); kept as " + aside.filename().string() +
          ", a new one is started");
    connect();
}

HistoryWriter::Connection& HistoryWriter::connection() {
    // None after a damaged file that could not be replaced: try again.
    if (!connection_) connect();
    return *connection_;
}

// One stat a batch. The connection's file, deleted, would take every
// reading until the restart and show none; replaced (a backup put back),
// it is no longer the file the page reads.
void HistoryWriter::followThePath() {
    if (!connection_) return;
    const auto now = identityOf(file_);
    if (now == opened_) return;
    // The log beside the path is the old connection's: emptied into its
    // file first, it cannot be read into the file now at the path.
    sqlite3_exec(connection_->db.handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    connection_.reset();
    if (!now) forgetTheLog(file_);
    warn_(file_.string() + (now ? " was replaced while running; the readings go on into the file now there"
                                : " was deleted while running; a new one is started"));
    openAtPath();
}

void HistoryWriter::checkFile() {
    std::string check;
    try {
        check = firstFinding(connection().db);
    } catch (const SqliteFailure& failure) {
        if (!failure.damagedFile()) throw;
        check = failure.what();
    }
    if (check != "ok") startAnew(check);
}

HistoryWriter::~HistoryWriter() = default;

void HistoryWriter::write(const WriteBatch& batch) {
    followThePath();
    Database& db = connection().db;
    db.exec("BEGIN IMMEDIATE");
    std::optional<PrunedRows> pruned;
    try {
        // Before the batch's own minutes, which a clock that is ahead dates ahead too.
        const auto cutoff =
            batch.pruneDays ? pruneCutoff(batch.now, newestUpTo(batch.now), *batch.pruneDays) : std::nullopt;
        for (const MinuteRow& row : batch.minutes) writeMinute(row);
        for (const Capture& capture : batch.captures) writeCapture(capture);
        writeSeries(batch);
        if (batch.closeNights) closeNights(batch.now);
        if (cutoff) pruned = prune(*cutoff);
        db.exec("COMMIT");
        if (pruned) warn_(prunedLine(pruned->rows, pruned->first, pruned->last));
    } catch (const SqliteFailure& failure) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        // The batch comes again, into the new file.
        if (failure.damagedFile()) startAnew(failure.what());
        throw;
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void HistoryWriter::recordUploads(const std::vector<UploadStatus>& uploads) {
    followThePath();
    Connection& c = connection();
    c.db.exec("BEGIN IMMEDIATE");
    try {
        for (const UploadStatus& upload : uploads)
            if (upload.lastSuccess)
                c.upload.reset().bind(upload.name).bind(upload.title).bind(*upload.lastSuccess).run();
        c.db.exec("COMMIT");
    } catch (const SqliteFailure& failure) {
        sqlite3_exec(c.db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        if (failure.damagedFile()) startAnew(failure.what());
        throw;
    } catch (...) {
        sqlite3_exec(c.db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void HistoryWriter::writeMinute(const MinuteRow& row) {
    Connection& c = *connection_;
    c.minute.reset().bind(row.start).bind(row.lo).bind(row.hi).bind(row.last).bind(row.count).run();
    c.hour.reset().bind(row.start - row.start % 3600).bind(row.lo).bind(row.hi).bind(row.last).run();
    c.day.reset().bind(dateKey(localDateAt(row.start))).bind(row.lo).bind(row.hi).run();
}

void HistoryWriter::writeSeries(const WriteBatch& batch) {
    Connection& c = *connection_;
    std::map<std::string, std::int64_t> ids;
    for (const auto& [name, label] : batch.labels) {
        c.sensor.reset().bind(name).bind(label).run();
        c.sensorId.reset().bind(name);
        if (!c.sensorId.step()) throw FileError(file_.string() + ": sensor " + name + " was not stored");
        ids[name] = c.sensorId.integer(0);
        c.sensorId.reset();
    }
    for (const auto& [key, rows] : batch.series) {
        const std::int64_t sensor = ids.at(key.sensor), quantity = static_cast<std::int64_t>(key.quantity);
        for (const MinuteRow& row : rows) {
            c.sensorMinute.reset().bind(sensor).bind(quantity).bind(row.start).bind(row.lo).bind(row.hi);
            c.sensorMinute.bind(row.last).bind(row.count).run();
            c.sensorHour.reset().bind(sensor).bind(quantity).bind(row.start - row.start % 3600).bind(row.lo);
            c.sensorHour.bind(row.hi).bind(row.last).run();
        }
    }
}

void HistoryWriter::writeCapture(const Capture& capture) {
    Connection& c = *connection_;
    if (capture.hour == 13)
        c.capture13.reset().bind(dateKey(capture.day)).bind(capture.value).run();
    else
        c.capture21.reset().bind(dateKey(capture.day)).bind(capture.value).bind(capture.forecastT13).run();
}

void HistoryWriter::closeNights(std::int64_t now) {
    Connection& c = *connection_;
    std::vector<Date> over;
    c.openNights.reset().bind(dateKey(localDateAt(now)));
    while (c.openNights.step()) {
        const Date day = dateOfKey(static_cast<int>(c.openNights.integer(0)));
        if (nightAfter(day).second <= now) over.push_back(day);
    }
    for (const Date& day : over) {
        const auto [first, end] = nightAfter(day);
        c.nightLo.reset().bind(first).bind(end);
        const auto lo = c.nightLo.step() ? c.nightLo.optionalInteger(0) : std::nullopt;
        c.nightLo.reset();
        c.closeNight.reset().bind(lo).bind(dateKey(day)).run();
    }
}

std::optional<std::int64_t> HistoryWriter::newestUpTo(std::int64_t now) {
    Statement& q = connection_->newestUpTo;
    q.reset().bind(now);
    const auto newest = q.step() ? std::optional(q.integer(0)) : std::nullopt;
    q.reset();
    return newest;
}

std::optional<HistoryWriter::PrunedRows> HistoryWriter::prune(std::int64_t before) {
    Connection& c = *connection_;
    c.pruned.reset().bind(before);
    std::optional<PrunedRows> pruned;
    if (c.pruned.step() && c.pruned.integer(0) > 0)
        pruned = PrunedRows{c.pruned.integer(0), c.pruned.integer(1), c.pruned.integer(2)};
    c.pruned.reset();
    c.pruneMinutes.reset().bind(before).run();
    c.pruneHours.reset().bind(before - before % 3600).run();
    c.pruneDays.reset().bind(dateKey(localDateAt(before))).run();
    c.pruneSensorMinutes.reset().bind(before).run();
    c.pruneSensorHours.reset().bind(before - before % 3600).run();
    return pruned;
}

namespace {

std::uint64_t inodeOf(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace

HistoryReader::HistoryReader(const std::filesystem::path& file) : file_(file) { open(); }

void HistoryReader::reopenIfReplaced() {
    const std::uint64_t inode = inodeOf(file_);
    if (inode != 0 && inode != inode_) open();
}

// The connection with its statements, which go before it.
struct HistoryReader::Connection {
    explicit Connection(const std::filesystem::path& file) : db(file, SQLITE_OPEN_READWRITE) {
        db.exec("PRAGMA query_only=1");
    }

    Database db;
    Statement minuteSeries{db.handle(),
                           "SELECT (t-?1)/?3, min(lo), max(hi), avg(last) FROM minutes WHERE t>=?1 AND t<?2"
                           " GROUP BY 1 ORDER BY 1"};
    Statement hourSeries{db.handle(),
                         "SELECT (t-?1)/?3, min(lo), max(hi), sum(total)*1.0/sum(n) FROM hours WHERE t>=?1 AND t<?2"
                         " GROUP BY 1 ORDER BY 1"};
    Statement minutes{db.handle(), "SELECT t, lo, hi, last, n FROM minutes WHERE t>=? AND t<? ORDER BY t"};
    Statement days{db.handle(),
                   "SELECT day, lo, hi, t13, t21, f13, night_lo, night_over FROM days WHERE day>=? AND day<=?"
                   " ORDER BY day"};
    // A day's mean from its hours, which the local day's bounds (23 to 25
    // hours apart) gather: see daySeries.
    Statement dayRange{db.handle(),
                       "SELECT day, lo, hi FROM days WHERE day>=? AND day<=? AND lo IS NOT NULL ORDER BY day"};
    Statement hourTotals{db.handle(), "SELECT t, total, n FROM hours WHERE t>=? AND t<? ORDER BY t"};
    // The day rows find the day of an extreme, its minutes the first minute of it.
    Statement lowestDay{db.handle(),
                        "SELECT day, lo FROM days WHERE day>=? AND day<=? AND lo IS NOT NULL ORDER BY lo, day LIMIT 1"};
    Statement highestDay{db.handle(),
                         "SELECT day, hi FROM days WHERE day>=? AND day<=? AND hi IS NOT NULL"
                         " ORDER BY hi DESC, day LIMIT 1"};
    Statement lowestMinute{db.handle(), "SELECT t FROM minutes WHERE t>=? AND t<? AND lo=? ORDER BY t LIMIT 1"};
    Statement highestMinute{db.handle(), "SELECT t FROM minutes WHERE t>=? AND t<? AND hi=? ORDER BY t LIMIT 1"};
    Statement frostDays{db.handle(),
                        "SELECT day/100, sum(lo<0), count(*) FROM days WHERE day>=? AND day<=? AND lo IS NOT NULL"
                        " GROUP BY 1 ORDER BY 1"};
    Statement sensors{db.handle(), "SELECT id, name, label FROM sensors ORDER BY id"};
    // One look-up in the key per quantity, not a scan of years of hours.
    Statement hasQuantity{db.handle(), "SELECT EXISTS(SELECT 1 FROM sensor_hours WHERE sensor=? AND quantity=?)"};
    Statement sensorMinutes{db.handle(),
                            "SELECT t, lo, hi, last, n FROM sensor_minutes WHERE sensor=(SELECT id FROM sensors"
                            " WHERE name=?1) AND quantity=?2 AND t>=?3 AND t<?4 ORDER BY t"};
    Statement sensorMinuteSeries{db.handle(),
                                 "SELECT (t-?3)/?5, min(lo), max(hi), avg(last) FROM sensor_minutes WHERE"
                                 " sensor=(SELECT id FROM sensors WHERE name=?1) AND quantity=?2 AND t>=?3 AND t<?4"
                                 " GROUP BY 1 ORDER BY 1"};
    Statement sensorHourSeries{db.handle(),
                               "SELECT (t-?3)/?5, min(lo), max(hi), sum(total)*1.0/sum(n) FROM sensor_hours WHERE"
                               " sensor=(SELECT id FROM sensors WHERE name=?1) AND quantity=?2 AND t>=?3 AND t<?4"
                               " GROUP BY 1 ORDER BY 1"};
    Statement verdicts{db.handle(),
                       "SELECT t21, f13, night_lo FROM days WHERE night_lo IS NOT NULL AND t21 IS NOT NULL"
                       " AND f13 IS NOT NULL"};
    Statement nights{db.handle(),
                     "SELECT day, night_lo FROM days WHERE night_lo IS NOT NULL ORDER BY day DESC LIMIT ?"};
    Statement hourMean{db.handle(), "SELECT total*1.0/n FROM hours WHERE t=? AND n>0"};
    Statement sensorId{db.handle(), "SELECT id FROM sensors WHERE name=?"};
    Statement sensorHourMean{db.handle(),
                             "SELECT total*1.0/n FROM sensor_hours WHERE sensor=? AND quantity=? AND t=? AND n>0"};
};

void HistoryReader::open() {
    const std::uint64_t inode = inodeOf(file_);
    connection_ = std::make_unique<Connection>(file_);  // the old one stays when this throws
    inode_ = inode;
}

HistoryReader::~HistoryReader() = default;

std::vector<ChartPoint> HistoryReader::series(const SeriesPlan& plan) {
    if (plan.source == Resolution::day) return daySeries(plan);
    Statement& query = plan.source == Resolution::hour ? connection_->hourSeries : connection_->minuteSeries;
    query.reset().bind(plan.from).bind(plan.to).bind(plan.bucket);
    std::vector<ChartPoint> points;
    while (query.step())
        points.push_back({plan.from + query.integer(0) * plan.bucket, query.real(1), query.real(2), query.real(3)});
    query.reset();
    return points;
}

// The days' extremes from their rows, their means from their hours: both in
// order, walked side by side. A day without hours (pruned) has no point.
std::vector<ChartPoint> HistoryReader::daySeries(const SeriesPlan& plan) {
    Statement& days = connection_->dayRange;
    Statement& hours = connection_->hourTotals;
    days.reset().bind(dateKey(localDateAt(plan.from))).bind(dateKey(localDateAt(plan.to - 1)));
    hours.reset().bind(plan.from).bind(plan.to);
    std::vector<ChartPoint> points;
    bool hour = hours.step();
    while (days.step()) {
        const Date day = dateOfKey(static_cast<int>(days.integer(0)));
        const std::int64_t start = utcAtLocal(day, 0), end = utcAtLocal(addDays(day, 1), 0);
        while (hour && hours.integer(0) < start) hour = hours.step();
        std::int64_t total = 0, count = 0;
        for (; hour && hours.integer(0) < end; hour = hours.step()) {
            total += hours.integer(1);
            count += hours.integer(2);
        }
        if (count > 0) points.push_back({start, days.real(1), days.real(2), double(total) / double(count)});
    }
    days.reset();
    hours.reset();
    return points;
}

std::optional<Extreme> HistoryReader::extreme(Statement& day, Statement& minute, const Date& from, const Date& to) {
    day.reset().bind(dateKey(from)).bind(dateKey(to));
    std::optional<Extreme> found;
    if (day.step())
        found = Extreme{static_cast<std::int32_t>(day.integer(1)), dateOfKey(static_cast<int>(day.integer(0))), {}};
    day.reset();
    if (!found) return found;
    minute.reset().bind(utcAtLocal(found->day, 0)).bind(utcAtLocal(addDays(found->day, 1), 0)).bind(found->celsius);
    if (minute.step()) found->at = minute.integer(0);
    minute.reset();
    return found;
}

SpanExtremes HistoryReader::extremes(const Date& from, const Date& to) {
    Connection& c = *connection_;
    return {extreme(c.lowestDay, c.lowestMinute, from, to), extreme(c.highestDay, c.highestMinute, from, to)};
}

std::vector<MonthFrost> HistoryReader::frostDays(const Date& from, const Date& to) {
    Statement& q = connection_->frostDays;
    q.reset().bind(dateKey(from)).bind(dateKey(to));
    std::vector<MonthFrost> months;
    while (q.step()) {
        const int month = static_cast<int>(q.integer(0));
        months.push_back({month / 100, month % 100, static_cast<int>(q.integer(1)), static_cast<int>(q.integer(2))});
    }
    q.reset();
    return months;
}

std::vector<MinuteRow> HistoryReader::minutes(std::int64_t from, std::int64_t to) {
    Statement& q = connection_->minutes;
    q.reset().bind(from).bind(to);
    std::vector<MinuteRow> rows;
    while (q.step())
        rows.push_back({q.integer(0), static_cast<std::int32_t>(q.integer(1)), static_cast<std::int32_t>(q.integer(2)),
                        static_cast<std::int32_t>(q.integer(3)), static_cast<std::int32_t>(q.integer(4))});
    q.reset();
    return rows;
}

std::vector<DayRow> HistoryReader::days(const Date& from, const Date& to) {
    Statement& q = connection_->days;
    q.reset().bind(dateKey(from)).bind(dateKey(to));
    std::vector<DayRow> rows;
    while (q.step()) {
        rows.push_back({dateOfKey(static_cast<int>(q.integer(0))), q.optionalInteger(1), q.optionalInteger(2),
                        q.optionalInteger(3), q.optionalInteger(4), q.optionalInteger(5), q.optionalInteger(6),
                        q.integer(7) != 0});
    }
    q.reset();
    return rows;
}

HitRate HistoryReader::hitRate() {
    Statement& q = connection_->verdicts;
    std::vector<DayRow> rows;
    q.reset();
    while (q.step()) {
        DayRow row;
        row.t21 = q.optionalInteger(0);
        row.forecastT13 = q.optionalInteger(1);
        row.nightLo = q.optionalInteger(2);
        rows.push_back(row);
    }
    q.reset();
    return hitRateOf(rows);
}

std::optional<std::int64_t> HistoryReader::sensorIdOf(const std::string& name) {
    Statement& q = connection_->sensorId;
    q.reset().bind(name);
    std::optional<std::int64_t> id;
    if (q.step()) id = q.integer(0);
    q.reset();
    return id;
}

namespace {

// The mean of one hour's row, none when the hour is not stored.
std::optional<double> hourMeanOf(Statement& q) {
    std::optional<double> mean;
    if (q.step()) mean = q.real(0);
    q.reset();
    return mean;
}

}  // namespace

std::vector<FrostNight> HistoryReader::frostNights(int eveningMinute, const std::string& dewPointSensor) {
    constexpr int kMostNights = 730;
    Connection& c = *connection_;
    std::vector<std::pair<Date, double>> lows;
    c.nights.reset().bind(std::int64_t{kMostNights});
    while (c.nights.step())
        lows.push_back({dateOfKey(static_cast<int>(c.nights.integer(0))), double(c.nights.integer(1))});
    c.nights.reset();
    const auto dewSensor = dewPointSensor.empty() ? std::nullopt : sensorIdOf(dewPointSensor);
    std::vector<FrostNight> nights;
    for (const auto& [day, lowest] : lows) {
        const std::int64_t evening = utcSecondsAt({day.year, day.month, day.day, eveningMinute / 60, 0, 0, 0});
        const std::int64_t hour = evening - evening % 3600;
        c.hourMean.reset().bind(hour);
        const auto mean = hourMeanOf(c.hourMean);
        if (!mean) continue;
        std::optional<double> dewPoint;
        if (dewSensor) {
            c.sensorHourMean.reset()
                .bind(*dewSensor)
                .bind(static_cast<std::int64_t>(SeriesQuantity::dewPoint))
                .bind(hour);
            if (const auto centi = hourMeanOf(c.sensorHourMean)) dewPoint = *centi / 100;
        }
        nights.push_back({*mean, dewPoint, lowest, dateKey(day)});
    }
    return nights;
}

// A file that no writer of this version has opened yet has no such table.
std::vector<StoredUpload> HistoryReader::uploads() {
    Database& db = connection_->db;
    if (db.text("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name='uploads'") == "0") return {};
    Statement rows{db.handle(), "SELECT target, title, last_ok FROM uploads ORDER BY target"};
    std::vector<StoredUpload> uploads;
    while (rows.step()) uploads.push_back({rows.text(0), rows.text(1), rows.integer(2)});
    return uploads;
}

std::optional<std::pair<Date, std::int32_t>> HistoryReader::newestNight() {
    Statement& q = connection_->nights;
    q.reset().bind(std::int64_t{1});
    std::optional<std::pair<Date, std::int32_t>> newest;
    if (q.step()) newest = {dateOfKey(static_cast<int>(q.integer(0))), static_cast<std::int32_t>(q.integer(1))};
    q.reset();
    return newest;
}

std::vector<StoredSensor> HistoryReader::sensors() {
    Connection& c = *connection_;
    std::vector<std::pair<std::int64_t, StoredSensor>> found;
    c.sensors.reset();
    while (c.sensors.step()) found.push_back({c.sensors.integer(0), {c.sensors.text(1), c.sensors.text(2), {}}});
    c.sensors.reset();
    std::vector<StoredSensor> sensors;
    for (auto& [id, sensor] : found) {
        for (SeriesQuantity quantity : kQuantities) {
            c.hasQuantity.reset().bind(id).bind(static_cast<std::int64_t>(quantity));
            if (c.hasQuantity.step() && c.hasQuantity.integer(0) != 0) sensor.quantities.push_back(quantity);
            c.hasQuantity.reset();
        }
        sensors.push_back(std::move(sensor));
    }
    return sensors;
}

std::map<SeriesQuantity, std::vector<MinuteRow>> HistoryReader::sensorMinutes(const std::string& name,
                                                                              std::int64_t from, std::int64_t to) {
    Statement& q = connection_->sensorMinutes;
    std::map<SeriesQuantity, std::vector<MinuteRow>> series;
    for (SeriesQuantity quantity : kQuantities) {
        q.reset().bind(name).bind(static_cast<std::int64_t>(quantity)).bind(from).bind(to);
        std::vector<MinuteRow> rows;
        while (q.step())
            rows.push_back({q.integer(0), static_cast<std::int32_t>(q.integer(1)),
                            static_cast<std::int32_t>(q.integer(2)), static_cast<std::int32_t>(q.integer(3)),
                            static_cast<std::int32_t>(q.integer(4))});
        q.reset();
        if (!rows.empty()) series[quantity] = std::move(rows);
    }
    return series;
}

std::vector<ChartPoint> HistoryReader::sensorSeries(const std::string& name, SeriesQuantity quantity,
                                                    const SeriesPlan& plan) {
    if (plan.source == Resolution::day) throw FileError("a sensor's series is read by minutes or hours");
    Statement& q = plan.source == Resolution::hour ? connection_->sensorHourSeries : connection_->sensorMinuteSeries;
    q.reset().bind(name).bind(static_cast<std::int64_t>(quantity)).bind(plan.from).bind(plan.to).bind(plan.bucket);
    std::vector<ChartPoint> points;
    while (q.step()) points.push_back({plan.from + q.integer(0) * plan.bucket, q.real(1), q.real(2), q.real(3)});
    q.reset();
    return points;
}

std::int64_t HistoryReader::databaseBytes() { return fileSize(file_) + fileSize(withSuffix(file_, "-wal")); }

}  // namespace nembra
