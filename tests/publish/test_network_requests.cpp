// The weather networks' plain parts: units, times, the station's location,
// each network's request and what its answers mean.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/settings.h"
#include "publish/network_request.h"
#include "publish/network_target.h"
#include "publish/targets/awekas/awekas_request.h"
#include "publish/targets/awekas/md5.h"
#include "publish/targets/cwop/aprs_packet.h"
#include "publish/targets/owm/owm_request.h"
#include "publish/targets/windy/windy_request.h"
#include "publish/targets/wow/wow_request.h"
#include "publish/targets/wunderground/pws_request.h"
#include "publish/weather_sample.h"

namespace nembra {
namespace {

constexpr std::int64_t kWinterMorning = 1797483109;  // 2026-12-17 04:51:49 UTC

// Temperature, humidity and dew point are all in hundredths (2140 is 21.4 °C, 5549 is 55.49 %),
// and every sample shares the same instant.
WeatherSample sample(std::int32_t centiCelsius, std::optional<std::int32_t> percent = {},
                     std::optional<std::int32_t> dewPoint = {}) {
    return {kWinterMorning, centiCelsius, percent, dewPoint};
}

// 2140 is 21.4 °C, which is 70.52 °F, so the text is "70.5" and the whole value is 71; -1778 gives
// -0.004, which is shown as "0" and never as "-0"; -2306 gives -9.508, so "-9.5" and -10.
TEST(NetworkUnits, FahrenheitInTenthsAndWholeDegreesRoundHalvesAwayFromZero) {
    const struct {
        std::int32_t centi;
        const char* tenths;
        std::int32_t whole;
    } cases[] = {
        {-4000, "-40", -40}, {-100, "30.2", 30}, {0, "32", 32},      {2140, "70.5", 71},
        {-2060, "-5.1", -5}, {-1778, "0", 0},    {-1800, "-0.4", 0}, {-2306, "-9.5", -10},
        {3725, "99.1", 99},  {5000, "122", 122}, {-1775, "0.1", 0},  {-1790, "-0.2", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fahrenheitText(c.centi), c.tenths) << c.centi;
        EXPECT_EQ(wholeFahrenheit(c.centi), c.whole) << c.centi;
    }
}

// -55 is -0.55 and rounds away from zero to "-0.6"; -4 is shown as "0"; percent is clamped to
// 0..100, so 10040 gives 100 and -20 gives 0.
TEST(NetworkUnits, CelsiusTenthsAndWholePercent) {
    EXPECT_EQ(celsiusTenthsText(2146), "21.5");
    EXPECT_EQ(celsiusTenthsText(-55), "-0.6");
    EXPECT_EQ(celsiusTenthsText(-4), "0");
    EXPECT_EQ(wholePercent(5549), 55);
    EXPECT_EQ(wholePercent(5550), 56);
    EXPECT_EQ(wholePercent(10040), 100);
    EXPECT_EQ(wholePercent(-20), 0);
}

TEST(NetworkUnits, UtcTextAcrossLeapDaysAndBeforeTheEpoch) {
    EXPECT_EQ(utcText(0), "1970-01-01 00:00:00");
    EXPECT_EQ(utcText(kWinterMorning), "2026-12-17 04:51:49");
    EXPECT_EQ(utcText(1709251199), "2024-02-29 23:59:59");
    EXPECT_EQ(utcText(1709251200), "2024-03-01 00:00:00");
    // Times before the epoch fall on the previous day and do not wrap.
    EXPECT_EQ(utcText(-3600), "1969-12-31 23:00:00");
}

// Both coordinates are needed; degrees are kept in millionths (51.4778 becomes 51477800),
// elevation is rounded (45.6 becomes 46), and a malformed or out-of-range latitude throws rather
// than being skipped.
TEST(StationLocation, ReadsDecimalDegreesAndRefusesWhatIsNone) {
    SettingsList settings;
    EXPECT_FALSE(stationLocation(settings));
    settings.setValue("Station_latitude", "51.4778");
    EXPECT_FALSE(stationLocation(settings)) << "a longitude is needed too";
    settings.setValue("Station_longitude", "-0.0015");
    settings.setValue("Station_elevation", "45.6");
    const auto location = stationLocation(settings);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->microLatitude, 51477800);
    EXPECT_EQ(location->microLongitude, -1500);
    EXPECT_EQ(location->elevation, 46);

    for (const char* bad : {"91", "north", "51,4", "-", "1.2.3"}) {
        settings.setValue("Station_latitude", bad);
        EXPECT_THROW(stationLocation(settings), ConvertError) << bad;
    }
}

TEST(PwsRequest, CarriesEveryFieldEscapedInOrder) {
    const PwsEndpoint wu{"https://weatherstation.wunderground.com:443", kWundergroundPath};
    // The password is query-escaped ("k&y=1 2" becomes "k%26y%3D1+2"), the time's space becomes
    // "+", and 1193 (11.93 °C) gives a dew point of 53.5 °F.
    EXPECT_EQ(pwsRequest(wu, "KXXTOWN12", "k&y=1 2", sample(2140, 5549, 1193), "nembra 1.1.0").url,
              "https://weatherstation.wunderground.com:443/weatherstation/updateweatherstation.php"
              "?ID=KXXTOWN12&PASSWORD=k%26y%3D1+2&action=updateraw&dateutc=2026-12-17+04%3A51%3A49"
              "&tempf=70.5&humidity=55&dewptf=53.5&softwaretype=nembra+1.1.0");
    // Without humidity there is no humidity and no dew point.
    const PwsEndpoint pws{"https://localhost:8443", kPwsweatherPath};
    // Without humidity, both humidity and dewptf are left out.
    EXPECT_EQ(pwsRequest(pws, "STATION", "KEY", sample(-4000), "nembra 1.1.0").url,
              "https://localhost:8443/api/v1/submitwx?ID=STATION&PASSWORD=KEY&action=updateraw"
              "&dateutc=2026-12-17+04%3A51%3A49&tempf=-40&softwaretype=nembra+1.1.0");
}

TEST(WowAndWindyRequests, CarryTheirFields) {
    // WOW puts softwaretype before the readings, an order unlike the PWS request.
    EXPECT_EQ(
        wowRequest("https://wow.metoffice.gov.uk:443", "1234abcd", "123456", sample(-100, 9000, -250), "nembra 1.1.0")
            .url,
        "https://wow.metoffice.gov.uk:443/automaticreading?siteid=1234abcd&siteAuthenticationKey=123456"
        "&dateutc=2026-12-17+04%3A51%3A49&softwaretype=nembra+1.1.0&tempf=30.2&humidity=90&dewptf=27.5");

    // Windy carries the password in a Bearer header rather than the URL, writes the time as "T…Z",
    // and rounds the dew point to whole degrees Celsius (-300 gives -3).
    const NetworkRequest windy = windyRequest("https://localhost:9443", "st-1", "pa ss", sample(-55, 8000, -300));
    EXPECT_EQ(windy.url,
              "https://localhost:9443/api/v2/observation/update?id=st-1&time=2026-12-17T04%3A51%3A49Z"
              "&temp=-0.6&humidity=80&dewpoint=-3");
    EXPECT_EQ(windy.headers, std::vector<std::string>{"Authorization: Bearer pa ss"});
    EXPECT_TRUE(windy.body.empty());
}

TEST(OwmRequest, PostsTheMeasurementsAsJson) {
    // appid is query-escaped, and the quote in the station id is escaped in the JSON.
    const NetworkRequest withHumidity = owmRequest("https://localhost:1", "k&y", "5ed2\"x", sample(-2060, 5549, -2900));
    EXPECT_EQ(withHumidity.url, "https://localhost:1/data/3.0/measurements?appid=k%26y");
    EXPECT_EQ(withHumidity.body,
              "[{\"station_id\":\"5ed2\\\"x\",\"dt\":1797483109,\"temperature\":-20.6,\"humidity\":55,"
              "\"dew_point\":-29}]");
    EXPECT_EQ(withHumidity.contentType, "application/json");
    // Without humidity, the JSON has neither humidity nor dew_point.
    EXPECT_EQ(owmRequest("https://h:1", "k", "s", sample(2140)).body,
              "[{\"station_id\":\"s\",\"dt\":1797483109,\"temperature\":21.4}]");
}

TEST(AwekasRequest, TwentyFiveFieldsWithTheDigestOfThePassword) {
    const struct {
        const char* in;
        const char* digest;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // These are fixed inputs with their known MD5 digests, including the empty input.
    for (const auto& v : vectors) EXPECT_EQ(md5Hex(v.in), v.digest) << v.in;

    const StationLocation greenwich{51477800, -1500, {}};
    // The fields are separated by ";": escaped user, password digest, date as dd.mm.yyyy, hh:mm,
    // temperature in tenths, humidity, a run of empty fields, "nembra_" plus the version, then
    // longitude and latitude.
    EXPECT_EQ(awekasRequest("http://data.awekas.at:80", "me & co", "abc", sample(-2060, 5549), "1.1.0", greenwich).url,
              "http://data.awekas.at:80/eingabe_pruefung.php?val=me+%26+co;900150983cd24fb0d6963f7d28e17f72;"
              "17.12.2026;04%3A51;-20.6;55;;;;;;;;;;;;;;;;;nembra_1.1.0;-0.0015;51.4778");
    // Without a location, the last two fields are empty.
    EXPECT_EQ(awekasRequest("http://h:80", "me", "abc", sample(2140), "1.1.0", std::nullopt).url,
              "http://h:80/eingabe_pruefung.php?val=me;900150983cd24fb0d6963f7d28e17f72;"
              "17.12.2026;04%3A51;21.4;;;;;;;;;;;;;;;;;;nembra_1.1.0;;");
}

// HTTP 200 alone is not success: each judge reads the network's own body text, an empty 200 from
// Wunderground or AWEKAS fails, and 429 means tooFast for every network.
TEST(NetworkAnswers, EachNetworksOwnTextsDecide) {
    using enum UploadResult;
    using Judge = UploadOutcome (*)(long, const std::string&);
    const struct {
        Judge judge;
        long status;
        const char* body;
        UploadResult result;
    } cases[] = {
        {wundergroundOutcome, 200, "success\n", sent},
        {wundergroundOutcome, 200, "INVALIDPASSWORDID|Password or key and/or id are incorrect\n", badLogin},
        {wundergroundOutcome, 401, "unauthorized", badLogin},
        {wundergroundOutcome, 429, "", tooFast},
        {wundergroundOutcome, 200, "", failed},
        {wundergroundOutcome, 503, "Service Unavailable", failed},
        {pwsweatherOutcome, 200, "Data Logged and posted in METAR mirror.\n", sent},
        {pwsweatherOutcome, 200, "ERROR: Not a vailid Station ID\n", badLogin},
        {pwsweatherOutcome, 429, "", tooFast},
        {pwsweatherOutcome, 200, "whatever", failed},
        {wowOutcome, 200, "{}", sent},
        {wowOutcome, 403, "", badLogin},
        {wowOutcome, 429, "", tooFast},
        {wowOutcome, 500, "", failed},
        {windyOutcome, 200, "", sent},
        {windyOutcome, 401, "{\"errors\":[\"bad password\"]}", badLogin},
        {windyOutcome, 429, "", tooFast},
        {windyOutcome, 400, "{\"errors\":[\"temp out of range\"]}", failed},
        {awekasOutcome, 200, "OK\n", sent},
        {awekasOutcome, 200, "Benutzer/Passwort Fehler", badLogin},
        {awekasOutcome, 200, "", failed},
        {awekasOutcome, 429, "", tooFast},
        {owmOutcome, 204, "", sent},
        {owmOutcome, 401, "{\"cod\":401,\"message\":\"Invalid API key.\"}", badLogin},
        {owmOutcome, 429, "", tooFast},
        {owmOutcome, 500, "", failed},
    };
    for (const auto& c : cases) EXPECT_EQ(c.judge(c.status, c.body).result, c.result) << c.status << " " << c.body;
}

// Whole °F is padded to three characters: -100 is 30.2 °F, giving "030"; -2060 gives "-05"; 3800
// is 100.4 °F, giving "100".
TEST(AprsPacket, TemperatureIsThreeCharactersOfWholeFahrenheit) {
    const struct {
        std::int32_t centi;
        const char* text;
    } cases[] = {{-4000, "-40"}, {-100, "030"}, {0, "032"},    {2140, "071"},
                 {-2060, "-05"}, {3800, "100"}, {-1778, "000"}};
    for (const auto& c : cases) EXPECT_EQ(aprsTemperature(c.centi), c.text) << c.centi;
}

// Positions are written as degrees with minutes to two decimals: 51.4778° gives 51° 28.668', shown
// as "5128.67N"; 59.999999° rounds to 60.00 minutes and carries into "6000.00N"; 100 % humidity is
// "h00", and missing values are dots.
TEST(AprsPacket, ExactBytesForReadingsAndPositions) {
    const StationLocation greenwich{51477800, -1500, {}};
    const StationLocation south{-33856800, 151215300, {}};  // 33°51.408' S, 151°12.918' E
    const struct {
        StationLocation where;
        WeatherSample reading;
        const char* packet;
    } cases[] = {
        {greenwich, sample(-4000),
         "CW1234>APRS,TCPIP*:@170451z5128.67N/00000.09W_.../...g...t-40r...p...P...h..b.....\r\n"},
        {greenwich, sample(-100),
         "CW1234>APRS,TCPIP*:@170451z5128.67N/00000.09W_.../...g...t030r...p...P...h..b.....\r\n"},
        {greenwich, sample(0),
         "CW1234>APRS,TCPIP*:@170451z5128.67N/00000.09W_.../...g...t032r...p...P...h..b.....\r\n"},
        {greenwich, sample(2140, 5549),
         "CW1234>APRS,TCPIP*:@170451z5128.67N/00000.09W_.../...g...t071r...p...P...h55b.....\r\n"},
        {south, sample(2140, 10000),
         "CW1234>APRS,TCPIP*:@170451z3351.41S/15112.92E_.../...g...t071r...p...P...h00b.....\r\n"},
        {{59999999, 0, {}},
         sample(0),
         "CW1234>APRS,TCPIP*:@170451z6000.00N/00000.00E_.../...g...t032r...p...P...h..b.....\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(aprsWeatherPacket("CW1234", c.where, c.reading), c.packet);
    EXPECT_EQ(aprsLogin("CW1234", "-1", "1.1.0"), "user CW1234 pass -1 vers nembra 1.1.0\r\n");
}

// With passcode "-1", an unverified login is accepted; with any other passcode, an unverified
// login is badLogin; a line without logresp is failed, and a trailing CR is tolerated.
TEST(AprsPacket, LoginAnswerDecides) {
    using enum UploadResult;
    const struct {
        const char* line;
        const char* passcode;
        UploadResult result;
    } cases[] = {
        {"# logresp CW1234 unverified, server T2TEST\r", "-1", sent},
        {"# logresp N0CALL verified, server T2TEST", "12345", sent},
        {"# logresp N0CALL unverified, server T2TEST", "12345", badLogin},
        {"# aprsc 2.1.14", "-1", failed},
    };
    for (const auto& c : cases) EXPECT_EQ(aprsLoginOutcome(c.line, c.passcode).result, c.result) << c.line;
}

TEST(NetworkRequest, QueryEscapeAndEndpoint) {
    // A space becomes "+", "-_.~" and alphanumerics stay, and every other byte, including UTF-8
    // bytes, is percent-encoded.
    EXPECT_EQ(queryEscape("a-Z_0.~ +&=/%\xC3\xA9"), "a-Z_0.~+%2B%26%3D%2F%25%C3%A9");
    // An empty setting gives the default host with its default port written out, while a host:port
    // setting replaces both.
    EXPECT_EQ(endpointBase("https", "WU_host", "", "weatherstation.wunderground.com", 443),
              "https://weatherstation.wunderground.com:443");
    EXPECT_EQ(endpointBase("https", "WU_host", "localhost:8443", "x", 443), "https://localhost:8443");
    EXPECT_THROW(endpointBase("https", "WU_host", "local host", "x", 443), ConvertError);
}

}  // namespace
}  // namespace nembra
