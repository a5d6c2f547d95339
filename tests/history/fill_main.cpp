// nembra-history-fill: writes a history.db of generated minute rows, for the
// end-to-end tests and the benchmarks (never installed).
//
//   nembra-history-fill <history.db> <days> [last local day, YYYY-MM-DD]
//
// Writes days x 1440 minutes ending at the local midnight after the last
// day (default today): a seasonal and a daily wave with a little noise, the
// 13:00 and 21:00 captures of every day, and the nights closed. Prints the
// number of minute rows and the file's size in bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "history/calendar.h"
#include "history/history_store.h"

using namespace nembra;

namespace {

std::int32_t temperatureAt(std::int64_t utc) {
    const LocalTime t = localTimeAt(utc);
    const double dayOfYear = double(dayNumber(dateOf(t)) - dayNumber({t.year, 1, 1}));
    const double hour = t.hour + t.minute / 60.0;
    const double season = 8 - 14 * std::cos(2 * M_PI * (dayOfYear - 20) / 365.25);
    const double daily = 5 * std::sin(2 * M_PI * (hour - 9) / 24);
    const double noise = double((std::uint64_t(utc) * 2654435761u >> 7) % 3) - 1;
    return static_cast<std::int32_t>(std::lround(season + daily + noise));
}

void addCaptures(WriteBatch& batch, std::int64_t from, std::int64_t to) {
    for (Date day = localDateAt(from); utcAtLocal(day, 0) < to; day = addDays(day, 1)) {
        const std::int64_t at13 = utcAtLocal(day, 13), at21 = utcAtLocal(day, 21);
        if (at13 >= from && at21 < to) {
            batch.captures.push_back({day, 13, temperatureAt(at13), 0});
            batch.captures.push_back({day, 21, temperatureAt(at21), temperatureAt(at13)});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <history.db> <days> [last day YYYY-MM-DD]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const int days = std::atoi(argv[2]);
    const auto last = argc > 3 ? parseIsoDate(argv[3]) : std::optional<Date>(localDateAt(std::time(nullptr)));
    if (days < 1 || !last) {
        std::fprintf(stderr, "bad days or date\n");
        return 2;
    }
    const std::int64_t end = utcAtLocal(addDays(*last, 1), 0);
    const std::int64_t start = end - std::int64_t(days) * 86400;
    HistoryWriter writer(file, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    for (std::int64_t from = start; from < end; from += 86400) {
        WriteBatch batch;
        for (std::int64_t t = from; t < from + 86400; t += 60) {
            const std::int32_t c = temperatureAt(t);
            batch.minutes.push_back({t, c - 1, c + 1, c, 20});
        }
        addCaptures(batch, from, from + 86400);
        batch.now = from + 86400;
        batch.closeNights = true;
        writer.write(batch);
    }
    std::printf("%lld %lld\n", static_cast<long long>(std::int64_t(days) * 1440),
                static_cast<long long>(std::filesystem::file_size(file)));
    return 0;
}
