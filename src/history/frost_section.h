// The page's section on the evening frost forecast: tonight's predicted
// minimum as the station worked it out, the fit of the stored nights and
// how often the fit and the 13:00/21:00 table were right. HTML in UTF-8,
// in °C or °F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/alert.h"
#include "core/sensor_list.h"
#include "history/units.h"
#include "weather/frost_skill.h"

namespace nembra {

// Alert_frost_time and Alert_frost_below as the alerts read them.
struct FrostSettings {
    int eveningMinute = 18 * 60;  // local
    std::int32_t limitCenti = 200;
};

struct FrostPageData {
    FrostSettings settings;
    std::optional<FrostOutlook> tonight;  // the outlook the station worked out today, if it did
    std::optional<FrostSkill> skill;      // none before the nights give a fit
    std::size_t storedNights = 0;         // with an evening and a lowest
};

std::string frostForecastSection(const FrostPageData& data, Unit unit);

// The sensor whose dew point goes with the evenings: the shown one, when it
// has humidity; empty otherwise.
std::string dewPointSensorOf(const SensorList& sensors);

// The settings' values, their defaults where a value does not convert (the
// alerts tell of it).
FrostSettings frostSettingsOf(const std::string& eveningTime, const std::string& below);

}  // namespace nembra
