// A weather network reached by one HTTP(S) request per upload: the plain
// builder makes the request, the network's own answer decides the outcome.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/setting_keys.h"
#include "publish/network_request.h"
#include "publish/network_target.h"

namespace nembra {

class StationState;

struct HttpNetwork {
    std::string title;  // "Weather Underground"
    std::function<NetworkRequest(const WeatherSample&)> request;
    std::function<UploadOutcome(long status, const std::string& body)> outcome;
    std::string base;    // "https://host:port", for the destination
    std::string caFile;  // empty: the system's store
    std::int64_t interval = 0;
    std::optional<std::string> refusal;  // why it cannot start
};

std::unique_ptr<UploadTarget> makeHttpNetworkTarget(const StationState& state, HttpNetwork network);

// What a network's factory reads: the setting's value.
std::string settingOf(const StationState& state, const SettingKey& key);
// The interval setting, at least its default (the network's minimum).
std::int64_t intervalOf(const StationState& state, const SettingKey& key);
// The `<key>_ca` setting as a path (relative ones from the program's folder).
std::string caFileOf(const StationState& state, const SettingKey& key);
// "WU_id and WU_key are not set" when one of them is empty.
std::optional<std::string> missingAccount(const StationState& state, const SettingKey& id, const SettingKey& secret);

}  // namespace nembra
