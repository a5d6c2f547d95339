/*
 * Checks historyConfig on parsed settings text. Only History=0 turns recording off; empty or other
 * text leaves it on. History_days is used only when it is a positive number, and otherwise falls
 * back to 3650.
 */
#include <gtest/gtest.h>

#include "history/history_settings.h"

namespace nembra {
namespace {

// The port is the station's (tests/http/test_listen_address.cpp).
TEST(HistoryConfig, EachKeyMissingEmptyAndSet) {
    struct Case {
        std::string lines;
        bool on;
        int days;
    };
    const Case cases[] = {
        {"", true, 3650},
        {"History=0\r\n", false, 3650},
        {"History=1\r\nHistory_days=30\r\n", true, 30},
        {"History=no\r\nHistory_days=0\r\n", true, 3650},
        {"History=\r\nhistory_days=x\r\n", true, 3650},
        {"History_days=-5\r\n", true, 3650},
    };
    for (const Case& c : cases) {
        const HistoryConfig config = historyConfig(SettingsList::parse(c.lines));
        EXPECT_EQ(config.on, c.on) << c.lines;
        EXPECT_EQ(config.days, c.days) << c.lines;
    }
}

}  // namespace
}  // namespace nembra
