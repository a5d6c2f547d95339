// Night-frost forecast from the 13:00 and 21:00 temperatures, after
// Brounov's empirical tables.
#pragma once

#include <cstdint>
#include <string_view>

namespace nembra {

// One of six Windows-1251 texts, from "no frost" to "frost will come".
std::string_view frostForecast(std::int32_t t13, std::int32_t t21);

}  // namespace nembra
