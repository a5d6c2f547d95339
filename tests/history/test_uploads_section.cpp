// The page's list of upload targets: which targets it lists and in what
// order, which success it shows, and how a row reads.
#include <gtest/gtest.h>

#include "history/uploads_section.h"
#include "history/utc_clock.h"

namespace nembra {
namespace {

constexpr std::int64_t kMorning = 1797488142;  // 2026-12-17 08:15:42 in Kyiv

std::string namesAndSuccesses(const std::vector<UploadStatus>& rows) {
    std::string out;
    for (const UploadStatus& row : rows)
        out += row.name + "=" + (row.lastSuccess ? std::to_string(*row.lastSuccess - kMorning) : "-") +
               (row.lastFailed ? "!" : "") + " ";
    return out;
}

TEST(UploadRows, OnTargetsInOrderThenStoredOnesAndAlwaysTheLaterSuccess) {
    const std::vector<UploadStatus> told = {
        {"microblog", "Микроблог", false, std::nullopt, false},  // off, never stored: not listed
        {"wu", "Weather Underground", true, kMorning + 60, false},
        {"ftp", "FTP-сервер", true, std::nullopt, true},  // on, failing, never succeeded
        {"owm", "OpenWeatherMap", true, kMorning - 600, false},
        {"wow", "Met Office WOW", false, std::nullopt, true},  // off: its failure is old news
    };
    const std::vector<StoredUpload> stored = {
        {"awekas", "AWEKAS", kMorning - 86400},    // on before, off now, not in the table any more
        {"owm", "OpenWeatherMap", kMorning - 60},  // stored later than told (told before a restart)
        {"wow", "Met Office WOW", kMorning - 7200},
        {"wu", "Weather Underground", kMorning},  // the told one is later
    };
    struct Case {
        const char* what;
        std::vector<UploadStatus> told;
        std::vector<StoredUpload> stored;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing at all", {}, {}, ""},
        {"targets all off, nothing stored", {told[0], told[4]}, {}, ""},
        {"only told", told, {}, "wu=60 ftp=-! owm=-600 "},
        {"only stored (no publishing this run)", {}, stored, "awekas=-86400 owm=-60 wow=-7200 wu=0 "},
        {"both", told, stored, "wu=60 ftp=-! owm=-60 wow=-7200 awekas=-86400 "},
    };
    for (const Case& c : cases) EXPECT_EQ(namesAndSuccesses(uploadRows(c.told, c.stored)), c.expected) << c.what;
    const auto rows = uploadRows(told, stored);
    EXPECT_EQ(rows.back().title, "AWEKAS") << "a stored target keeps its stored title";
}

TEST(UploadsSection, ARowForEachWithLocalTimeOrNotYetAndTheFailureMarked) {
    test::useKyivTime();
    const std::string html = uploadsSection({{"wu", "Weather Underground", true, kMorning, false},
                                             {"ftp", "FTP-сервер", true, std::nullopt, true},
                                             {"owm", "Open<Weather>&Map", false, kMorning - 86400 * 200, false}});
    EXPECT_EQ(html,
              "<section><h2>Отправка данных</h2><div class=\"scroll\"><table><tr><th>Куда</th><th>Последняя удачная "
              "отправка</th><th></th></tr>"
              "<tr><td>Weather Underground</td><td>17.12.2026 08:15</td><td></td></tr>"
              "<tr><td>FTP-сервер</td><td>ещё не было</td><td><b>ошибка</b></td></tr>"
              "<tr><td>Open&lt;Weather&gt;&amp;Map</td><td>31.05.2026 09:15</td><td></td></tr>"  // summer: +03:00
              "</table></div></section>");
    EXPECT_EQ(uploadsSection({}), "") << "no section without a row";
}

}  // namespace
}  // namespace nembra
