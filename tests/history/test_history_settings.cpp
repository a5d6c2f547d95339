#include <gtest/gtest.h>

#include "history/history_settings.h"

namespace nembra {
namespace {

TEST(HistoryConfig, EachKeyMissingEmptyAndSet) {
    struct Case {
        std::string lines;
        bool on;
        int days;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {"", true, 3650, 8502},
        {"History=0\r\n", false, 3650, 8502},
        {"History=1\r\nHistory_days=30\r\nWEB-ServerH Port=9000\r\n", true, 30, 9000},
        {"History=no\r\nHistory_days=0\r\nWEB-ServerH Port=\r\n", true, 3650, std::nullopt},
        {"History=\r\nhistory_days=x\r\nweb-serverh port=0\r\n", true, 3650, std::nullopt},
        {"History_days=-5\r\nWEB-ServerH Port=70000\r\n", true, 3650, 8502},
        {"WEB-ServerH Port=$1F90\r\n", true, 3650, 8080},
    };
    for (const Case& c : cases) {
        const HistoryConfig config = historyConfig(SettingsList::parse(c.lines));
        EXPECT_EQ(config.on, c.on) << c.lines;
        EXPECT_EQ(config.days, c.days) << c.lines;
        EXPECT_EQ(config.port, c.port) << c.lines;
    }
}

}  // namespace
}  // namespace nembra
