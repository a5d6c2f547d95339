// nembra-history-fill: writes a history.db of generated minute rows, for the
// end-to-end tests and the benchmarks (never installed).
//
//   nembra-history-fill <history.db> <days> [last local day, YYYY-MM-DD] [sensors]
//
// Writes days x 1440 minutes ending at the local midnight after the last
// day (default today): a seasonal and a daily wave with a little noise, the
// 13:00 and 21:00 captures of every day, and the nights closed. With a
// number of sensors, each sensor's temperature series too ("w1-bench-N",
// a little apart from the shown reading), the last one with humidity and
// dew point. Prints the number of minute rows and the file's size in bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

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

std::string sensorName(int index) { return "w1-bench-" + std::to_string(index); }

// The sensors' series of one minute, in hundredths.
void addSensorMinute(WriteBatch& batch, std::int64_t t, int sensors) {
    const std::int32_t centi = temperatureAt(t) * 100;
    for (int s = 0; s < sensors; ++s) {
        const std::string name = sensorName(s);
        const std::int32_t c = centi + 37 * s;
        batch.series[{name, SeriesQuantity::temperature}].push_back({t, c - 5, c + 5, c, 30});
        if (s + 1 == sensors) {
            const std::int32_t rh = 6000 + static_cast<std::int32_t>(t / 60 % 2000);
            batch.series[{name, SeriesQuantity::humidity}].push_back({t, rh - 10, rh + 10, rh, 30});
            batch.series[{name, SeriesQuantity::dewPoint}].push_back({t, c - 600, c - 400, c - 500, 30});
        }
        batch.labels[name] = "Bench " + std::to_string(s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <history.db> <days> [last day YYYY-MM-DD] [sensors]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const int days = std::atoi(argv[2]);
    const auto last = argc > 3 ? parseIsoDate(argv[3]) : std::optional<Date>(localDateAt(std::time(nullptr)));
    const int sensors = argc > 4 ? std::atoi(argv[4]) : 0;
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
            addSensorMinute(batch, t, sensors);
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
