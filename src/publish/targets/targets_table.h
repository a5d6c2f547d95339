// The upload targets: one row each, in the order of every round.
//
// Adding an upload target: make a folder targets/<name>/ with a class derived
// from UploadTarget (publish/upload_target.h) and one factory function in
// <name>_target.h; its plain parts (parsing the settings, building the
// request) go into nembra_publish_logic, its transport into
// nembra_publish_curl (src/publish/CMakeLists.txt). Add its row below: the
// short name for /metrics, its title for people (the history page), the setting that switches it on with "1", the
// factory. destination() names where it goes and never an account or a
// password; upload() throws on any failure and gives up when `cancelled`
// turns true. Give it a fake peer in tests/fakes/ and a case in
// tests/e2e/test_publish.py; document its settings in the README (new keys
// stay out of the default settings.ini). A target includes no other target.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/setting_keys.h"
#include "core/settings.h"
#include "publish/targets/awekas/awekas_target.h"
#include "publish/targets/cwop/cwop_target.h"
#include "publish/targets/ftp/ftp_report_target.h"
#include "publish/targets/microblog/microblog_target.h"
#include "publish/targets/owm/owm_target.h"
#include "publish/targets/windy/windy_target.h"
#include "publish/targets/wow/wow_target.h"
#include "publish/targets/wunderground/wunderground_target.h"
#include "publish/upload_target.h"

namespace nembra {

struct UploadTargetRow {
    std::string_view name;        // in /metrics: a short lowercase word
    std::string_view title;       // for people, UTF-8
    const SettingKey& switchKey;  // switches it on by its rule (exactly "1")
    TargetFactory make;           // called only inside the publishing module
};

inline constexpr UploadTargetRow kUploadTargets[] = {
    {"microblog", "Микроблог", keys::twitter, makeMicroblogTarget},
    {"ftp", "FTP-сервер", keys::ftp, makeFtpReportTarget},
    // The weather networks: each on an interval and a worker of its own; a
    // network whose switch is its own name is titled by it.
    {"wu", "Weather Underground", keys::wu, makeWundergroundTarget},
    {"pwsweather", keys::pwsweather.name, keys::pwsweather, makePwsweatherTarget},
    {"wow", "Met Office WOW", keys::wow, makeWowTarget},
    {"cwop", keys::cwop.name, keys::cwop, makeCwopTarget},
    {"windy", keys::windy.name, keys::windy, makeWindyTarget},
    {"owm", "OpenWeatherMap", keys::owm, makeOwmTarget},
    {"awekas", keys::awekas.name, keys::awekas, makeAwekasTarget},
};

// The names and switches without the factories, for the station, which
// decides from them whether to load the module at all. Built at compile
// time, so that code outside the module never links a factory: use this
// array there, never kUploadTargets.
struct TargetSwitch {
    std::string_view name;
    std::string_view title;
    const SettingKey* switchKey = nullptr;
};

template <std::size_t N>
constexpr std::array<TargetSwitch, N> switchesOf(const UploadTargetRow (&rows)[N]) {
    std::array<TargetSwitch, N> switches{};
    for (std::size_t i = 0; i < N; ++i) switches[i] = {rows[i].name, rows[i].title, &rows[i].switchKey};
    return switches;
}

inline constexpr auto kTargetSwitches = switchesOf(kUploadTargets);

inline bool switchedOn(const SettingsList& settings, const SettingKey& switchKey) {
    return switchOn(switchKey, settings.value(switchKey.name));
}

inline bool anyTargetSwitchedOn(const SettingsList& settings) {
    for (const TargetSwitch& target : kTargetSwitches)
        if (switchedOn(settings, *target.switchKey)) return true;
    return false;
}

}  // namespace nembra
