// The station's own answers on the history port: /metrics with the
// history on and off, the history's paths while it is attached, and the
// errors of a request line.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/cp1251.h"
#include "http/station_site.h"

namespace nembra {
namespace {

// The text /metrics gave when it lived in the history: its names, values and
// order stay, so scrapers and their dashboards keep working. The sensors'
// families came later; without sensors they have no samples.
const std::string kStationFamilies =
    "# HELP nembra_temperature_celsius The shown reading in whole degrees Celsius; with a sensor label, that "
    "sensor's reading.\n"
    "# TYPE nembra_temperature_celsius gauge\n"
    "nembra_temperature_celsius -2\n"
    "# HELP nembra_humidity_percent The sensor's relative humidity in percent.\n"
    "# TYPE nembra_humidity_percent gauge\n"
    "# HELP nembra_dew_point_celsius The dew point of the sensor's air in degrees Celsius.\n"
    "# TYPE nembra_dew_point_celsius gauge\n"
    "# HELP nembra_sensor_present 1 while the thermometer is plugged in; with a sensor label, 1 while that sensor "
    "answers.\n"
    "# TYPE nembra_sensor_present gauge\n"
    "nembra_sensor_present 1\n"
    "# HELP nembra_module_present 1 while the output module is plugged in.\n"
    "# TYPE nembra_module_present gauge\n"
    "nembra_module_present 0\n"
    "# HELP nembra_output_on 1 while the output is switched on.\n"
    "# TYPE nembra_output_on gauge\n"
    "nembra_output_on{channel=\"0\"} 0\n"
    "nembra_output_on{channel=\"1\"} 0\n"
    "nembra_output_on{channel=\"2\"} 1\n"
    "nembra_output_on{channel=\"3\"} 0\n"
    "nembra_output_on{channel=\"4\"} 0\n"
    "nembra_output_on{channel=\"5\"} 0\n"
    "nembra_output_on{channel=\"6\"} 0\n"
    "nembra_output_on{channel=\"7\"} 1\n"
    "# HELP nembra_output_hold 1 when the output is held (not switched off at the next tick).\n"
    "# TYPE nembra_output_hold gauge\n"
    "nembra_output_hold{channel=\"0\"} 0\n"
    "nembra_output_hold{channel=\"1\"} 0\n"
    "nembra_output_hold{channel=\"2\"} 1\n"
    "nembra_output_hold{channel=\"3\"} 0\n"
    "nembra_output_hold{channel=\"4\"} 0\n"
    "nembra_output_hold{channel=\"5\"} 0\n"
    "nembra_output_hold{channel=\"6\"} 0\n"
    "nembra_output_hold{channel=\"7\"} 1\n"
    "# HELP nembra_publish_rounds_total Status posts and report uploads by target and result.\n"
    "# TYPE nembra_publish_rounds_total counter\n"
    "nembra_publish_rounds_total{target=\"microblog\",result=\"ok\"} 7\n"
    "nembra_publish_rounds_total{target=\"microblog\",result=\"failed\"} 2\n"
    "nembra_publish_rounds_total{target=\"ftp\",result=\"ok\"} 3\n"
    "nembra_publish_rounds_total{target=\"ftp\",result=\"failed\"} 0\n";
// The history part's families. /metrics appends them after the station's own text only while a
// part is attached.
const std::string kHistoryFamilies =
    "# HELP nembra_history_database_bytes Size of history.db with its write-ahead log.\n"
    "# TYPE nembra_history_database_bytes gauge\n"
    "nembra_history_database_bytes 123456\n";

// Stands in for the history part. answer echoes the request behind "history:", so a test can see
// that the raw request was handed over unchanged. metricsText throws while failing is set, which
// the last test expects to become a 500 answer.
class FakeHistory final : public SitePart {
public:
    std::string answer(std::string_view request) override { return "history:" + std::string(request); }
    std::string metricsText() override {
        if (failing) throw std::runtime_error("history.db: disk I/O error");
        return kHistoryFamilies;
    }
    bool failing = false;
};

class StationSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The third field is the one the steps of the temperature test turn off and on again to
        // unplug and replug the thermometer.
        site.onDeviceStatus({std::string("датчик активен"_cp), std::string("Varkel отсутствует"_cp), true, false});
        // Only the latest reading is shown: after 5 and then -2, kStationFamilies carries
        // nembra_temperature_celsius -2.
        site.onReading(5);
        site.onReading(-2);
        // The refresh's curTemp is the station's, which a removed module sets to 0: the report counts.
        site.onRefresh({0, 10, 2}, {{0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 0, 0, -1}});
    }

    // Both helpers split an answer at its first CRLF CRLF. head keeps the blank line; body is
    // everything after it.
    static std::string body(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }
    static std::string head(const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n") + 4); }

    // As the publisher counts them, in the targets table's order.
    std::vector<PublishRounds> publishing{{"microblog", 7, 2}, {"ftp", 3, 0}};
    // The site gets the publish counts through this callback. The two targets give the four
    // nembra_publish_rounds_total samples of kStationFamilies: ok and failed for each target, in
    // this order.
    StationSite site{[this] { return publishing; }};
    FakeHistory history;
};

TEST_F(StationSiteTest, MetricsAnswerWithoutTheHistoryAndGainItsFamiliesWithIt) {
    const std::string alone = site.answer("GET /metrics HTTP/1.0\r\n\r\n");
    // The head is an HTTP/1.0 200 in the Prometheus text format 0.0.4. Its Content-Length is the
    // exact size of the station's text, and it asks for no caching and a close.
    EXPECT_EQ(head(alone),
              "HTTP/1.0 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
              "Content-Length: " +
                  std::to_string(kStationFamilies.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(body(alone), kStationFamilies);
    site.attach(&history);
    EXPECT_EQ(body(site.answer("GET /metrics HTTP/1.0\r\n\r\n")), kStationFamilies + kHistoryFamilies);
    // Attaching nullptr detaches the part, and its families leave the next answer.
    site.attach(nullptr);
    EXPECT_EQ(body(site.answer("GET /metrics HTTP/1.0\r\n\r\n")), kStationFamilies);
}

// Prometheus knows an absent sample; a made-up 0 would be recorded as 0 °C.
TEST_F(StationSiteTest, TheTemperatureSampleIsThereOnlyWhileAThermometerGivesReadings) {
    // The sample is searched for with a newline on each side, so that a labelled sample or another
    // value cannot match.
    const std::string sample = "\nnembra_temperature_celsius -2\n";
    const std::string thermometer(std::string("датчик активен"_cp)), module(std::string("Varkel отсутствует"_cp));
    auto metrics = [this] { return body(site.answer("GET /metrics HTTP/1.0\r\n\r\n")); };
    EXPECT_NE(metrics().find(sample), std::string::npos);
    // The steps run in order, each on the state the one before left. After an unplug, the sample
    // stays away through a replug and a refresh. It comes back only with a reading, and stays when
    // the fourth field changes.
    const struct {
        const char* step;
        std::function<void()> event;
        bool sampled;
    } steps[] = {
        {"unplugged",
         [&] {
             site.onDeviceStatus({thermometer, module, false, false});
         },
         false},
        {"plugged in again, no report yet",
         [&] {
             site.onDeviceStatus({thermometer, module, true, false});
         },
         false},
        {"a refresh is no report",
         [&] {
             site.onRefresh({-2, 0, 0}, {});
         },
         false},
        {"its first report", [&] { site.onReading(-2); }, true},
        {"the module goes, the thermometer stays",
         [&] {
             site.onDeviceStatus({thermometer, module, true, true});
         },
         true},
    };
    for (const auto& s : steps) {
        s.event();
        const std::string text = metrics();
        EXPECT_EQ(text.find(sample) != std::string::npos, s.sampled) << s.step;
        // The first unlabelled sample must be the -2 one, or both searches must find nothing, so
        // no second unlabelled sample, such as a 0, can appear.
        EXPECT_EQ(text.find("\nnembra_temperature_celsius "), text.find(sample)) << s.step << ": no other sample";
        // The family's HELP and TYPE stay, so scrapers know it.
        EXPECT_NE(text.find("# TYPE nembra_temperature_celsius gauge\n"), std::string::npos) << s.step;
    }
    // This site has never had a reading. A thermometer that is merely present must not produce a
    // sample of 0.
    StationSite fresh{[] { return std::vector<PublishRounds>{}; }};
    fresh.onDeviceStatus({thermometer, module, true, false});  // found, not reporting yet
    EXPECT_EQ(body(fresh.answer("GET /metrics HTTP/1.0\r\n\r\n")).find("nembra_temperature_celsius 0"),
              std::string::npos);
}

// The list comes from the main thread and is read on the port's thread; each
// answer shows the latest one heard, beside the shown reading.
TEST_F(StationSiteTest, MetricsSampleTheLatestSensorListBesideTheShownReading) {
    auto metrics = [this] { return body(site.answer("GET /metrics HTTP/1.0\r\n\r\n")); };
    // The reading 2125 is shown as 21.25, so it is given in hundredths of a degree. Each labelled
    // sample follows its family's unlabelled one.
    SensorReading porch{"w1-28-0316a279d6ff", "Porch", true, false, 2125, std::nullopt, std::nullopt};
    site.onSensors({porch});
    std::string text = metrics();
    EXPECT_NE(text.find("\nnembra_temperature_celsius -2\nnembra_temperature_celsius{sensor=\"w1-28-0316a279d6ff\"} "
                        "21.25\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nnembra_sensor_present 1\nnembra_sensor_present{sensor=\"w1-28-0316a279d6ff\"} 1\n"),
              std::string::npos);
    // A sensor that stops answering keeps its present sample, now 0, but loses its temperature
    // sample.
    porch.present = false;
    site.onSensors({porch});
    text = metrics();
    EXPECT_EQ(text.find("nembra_temperature_celsius{"), std::string::npos) << text;
    EXPECT_NE(text.find("\nnembra_sensor_present{sensor=\"w1-28-0316a279d6ff\"} 0\n"), std::string::npos);
    // With an empty list the text is exactly kStationFamilies again, because the labelled families
    // are left with no samples.
    site.onSensors({});
    EXPECT_EQ(metrics(), kStationFamilies);
}

// With no part attached, a path other than /metrics gets a 404 with the body "no such page". Once
// a part is attached, the whole raw request goes to its answer, and that text is returned as is,
// with no head added.
TEST_F(StationSiteTest, OtherPathsGoToTheHistoryWhileItIsAttachedAndAre404Otherwise) {
    const std::string request = "GET /history.csv?daily=1 HTTP/1.0\r\n\r\n";
    EXPECT_EQ(site.answer(request).rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
    EXPECT_EQ(body(site.answer("GET / HTTP/1.0\r\n\r\n")), "no such page\n");
    site.attach(&history);
    EXPECT_EQ(site.answer(request), "history:" + request);
    EXPECT_EQ(site.answer("GET / HTTP/1.0\r\n\r\n"), "history:GET / HTTP/1.0\r\n\r\n");
}

TEST_F(StationSiteTest, WhileThePartIsAwaitedItsPathsAre503AndMetricsAnswer) {
    // While the site waits for a part, the part's paths answer 503 "the station is starting".
    // /metrics still answers, with the station's families alone. Attaching nullptr then ends the
    // wait as a failed start, and the paths become 404.
    site.awaitPart();
    const std::string waiting = site.answer("GET /history.csv HTTP/1.0\r\n\r\n");
    EXPECT_EQ(waiting.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0), 0u) << waiting;
    EXPECT_EQ(body(waiting), "the station is starting\n");
    EXPECT_EQ(body(site.answer("GET /metrics HTTP/1.0\r\n\r\n")), kStationFamilies);
    site.attach(nullptr);  // it could not start
    EXPECT_EQ(site.answer("GET / HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
}

TEST_F(StationSiteTest, BadRequestsHeadAndAFailingHistoryGetShortAnswers) {
    site.attach(&history);
    // Each refusal is the status line, then the message and a newline as the body. /metrics takes
    // no parameters, so any name is unknown. It is echoed decoded, with bytes that are not UTF-8
    // written as %XX. HEAD gets a 200 with an empty body.
    const struct {
        const char* request;
        const char* statusLine;
        const char* body;
    } cases[] = {
        {"POST /metrics HTTP/1.0\r\n\r\n", "HTTP/1.0 405 Method Not Allowed\r\n", "only GET and HEAD\n"},
        {"GET /metrics\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", "bad request line\n"},
        {"GET /metrics?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", "unknown parameter x\n"},
        {"GET /metrics?%zz HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", "bad percent-encoding in the query\n"},
        // A name that is not UTF-8, percent-encoded or raw, is echoed as %XX.
        {"GET /metrics?%FF%FE=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", "unknown parameter %FF%FE\n"},
        {"GET /metrics?a\xFF\xFF=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", "unknown parameter a%FF%FF\n"},
        {"HEAD /metrics HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n", ""},
    };
    for (const auto& c : cases) {
        const std::string answer = site.answer(c.request);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << answer;
        EXPECT_EQ(body(answer), c.body) << c.request;
    }
    // A part whose metricsText throws makes /metrics a 500, with the exception's message as the
    // body.
    history.failing = true;
    const std::string failed = site.answer("GET /metrics HTTP/1.0\r\n\r\n");
    EXPECT_EQ(failed.rfind("HTTP/1.0 500 Internal Server Error\r\n", 0), 0u);
    EXPECT_EQ(body(failed), "history.db: disk I/O error\n");
}

}  // namespace
}  // namespace nembra
