// The state the main thread shares with the tick and the publishing worker.
// The temperatures and flags are atomics; the settings list and the channel
// arrays sit behind one lock, which also serialises the writes to the output
// module. The status texts belong to the main thread alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "app/cp1251.h"
#include "app/settings.h"
#include "app/settings_file.h"
#include "weather/report.h"

namespace nembra {

struct ChannelState {
    ChannelArray chanS{};  // 0 off, above 0 on
    ChannelArray chanU{};  // 0 not held, anything else held
    bool releasePending = false;
};

class StationState {
public:
    explicit StationState(AppPaths p) : paths(std::move(p)) {}

    const AppPaths paths;

    std::atomic<std::int32_t> curTemp{0};
    std::atomic<std::int32_t> t13{0};
    std::atomic<std::int32_t> t21{0};
    std::atomic<bool> microblogOn{false};
    std::atomic<bool> ftpOn{false};

    // Guards `settings` and `channels`, on every thread.
    mutable std::mutex lock;
    SettingsList settings;
    ChannelState channels;

    // Main thread only.
    std::string sensorStatus{"датчик отсутствует"_cp};
    std::string moduleStatus{"Varkel отсутствует"_cp};

    std::string settingValue(std::string_view name) const {
        std::lock_guard guard(lock);
        return settings.value(name);
    }

    Readings readings() const { return Readings{curTemp.load(), t13.load(), t21.load()}; }
};

}  // namespace nembra
