// The history's answers on a year of minute rows: the page, a month of
// minutes as CSV, and /metrics, each asked `rounds` times of a reader on
// history.db as the page server asks it; p50 and p99 in milliseconds. Also
// the time the start-up takes to open it, and the recorder's check of the
// whole file. With a number of sensors (a file filled with as many), the page
// as the station answers it while those sensors are listed, and its p99
// against the page of the shown reading alone, in the same run. The page's
// frost forecast section is also timed alone.
//
//   bench_history_answers <history.db> <last local day YYYY-MM-DD> [rounds] [sensors]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/sensor_list.h"
#include "history/calendar.h"
#include "history/history_store.h"
#include "history/site.h"
#include "weather/forecast.h"
#include "weather/frost_skill.h"

using namespace nembra;
using Steady = std::chrono::steady_clock;

namespace {

double millisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Returns the p99.
double report(const char* what, std::vector<double> times, std::size_t bytes) {
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, std::size_t(q * times.size()))]; };
    std::printf("%-22s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  %8zu bytes\n", what, at(0.5), at(0.99), times.back(),
                bytes);
    return at(0.99);
}

// The page's frost forecast section alone: two years of nights read (an
// evening hour and a dew-point hour each), their day rows, the fit and its
// leave-one-out judging.
void timeFrostSkill(HistoryReader& reader, const std::string& dewPointSensor, int rounds) {
    std::vector<double> times;
    std::size_t nights = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Steady::now();
        const auto stored = reader.frostNights(18 * 60, dewPointSensor);
        std::map<int, bool> table;
        if (!stored.empty())
            for (const DayRow& row : reader.days(dateOfKey(stored.back().day), dateOfKey(stored.front().day)))
                if (const auto level = forecastLevelOf(row)) table[dateKey(row.day)] = forecastsFrost(*level);
        const auto skill = frostSkillOf(stored, table, 200);
        times.push_back(millisecondsSince(start));
        nights = skill ? skill->fit.nights : 0;
    }
    const std::string what = "frost skill (" + std::to_string(nights) + " n)";
    report(what.c_str(), std::move(times), 0);
}

double timeAnswer(const char* what, const std::string& request, const SiteContext& context, int rounds) {
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Steady::now();
        bytes = historyAnswer(request, context).size();
        times.push_back(millisecondsSince(start));
    }
    return report(what, std::move(times), bytes);
}

// The sensors the fill wrote, as the station lists them: the last with humidity.
SensorList benchSensors(int count) {
    SensorList sensors;
    for (int s = 0; s < count; ++s) {
        const bool humid = s + 1 == count;
        sensors.push_back({"w1-bench-" + std::to_string(s), "Bench " + std::to_string(s), true, false, 2100 + 37 * s,
                           humid ? std::optional(6500) : std::nullopt, humid ? std::optional(1420) : std::nullopt});
    }
    return sensors;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <history.db> <last day> [rounds]\n", argv[0]);
        return 2;
    }
    const auto last = parseIsoDate(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 200;
    const int sensors = argc > 4 ? std::atoi(argv[4]) : 0;
    if (!last || rounds < 1) return 2;
    {
        const auto opening = Steady::now();
        HistoryWriter writer(argv[1], [](const std::string&) {});
        std::printf("%-22s %7.2f ms\n", "open (start-up)", millisecondsSince(opening));
        const auto checking = Steady::now();
        writer.checkFile();
        std::printf("%-22s %7.2f ms\n", "check (the recorder)", millisecondsSince(checking));
    }

    HistoryReader reader(argv[1]);
    LiveState live;
    const std::int64_t now = utcAtLocal(*last, 21, 30);
    FrostSkillCache frostCache;  // as the station keeps it
    const SiteContext context{reader, live, now, {}, &frostCache};
    const std::string month =
        "GET /history.csv?from=" + isoDate(addDays(*last, -30)) + "&to=" + isoDate(*last) + " HTTP/1.0\r\n\r\n";
    const struct {
        const char* name;
        std::string request;
    } cases[] = {{"page /", "GET / HTTP/1.0\r\n\r\n"},
                 {"page /?mode=2 (°F)", "GET /?mode=2 HTTP/1.0\r\n\r\n"},
                 {"CSV of a month", month},
                 {"/metrics", "GET /metrics HTTP/1.0\r\n\r\n"}};
    double alone = 0;
    for (const auto& c : cases) {
        const double p99 = timeAnswer(c.name, c.request, context, rounds);
        if (alone == 0) alone = p99;
    }
    timeFrostSkill(reader, "", rounds);
    if (sensors > 0) {
        timeFrostSkill(reader, benchSensors(sensors).back().name, rounds);
        LiveState listed;
        listed.sensors = benchSensors(sensors);
        FrostSkillCache listedCache;
        const SiteContext withSensors{reader, listed, now, {}, &listedCache};
        const std::string what = "page / (" + std::to_string(sensors) + " sensors)";
        const double p99 = timeAnswer(what.c_str(), "GET / HTTP/1.0\r\n\r\n", withSensors, rounds);
        std::printf(
            "the page with %d sensors: p99 %.2f ms, %.2f x the page of the shown reading alone (goal <= 50 ms)\n",
            sensors, p99, p99 / alone);
    }
    return 0;
}
