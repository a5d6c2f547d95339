// The temperature in Russian words, as the voice plug-in speaks it:
// "минус семь градусов", "один градус", "два градуса". UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

namespace nembra {

// A whole number in words, masculine ("один", "два"), "минус" before a
// negative one: "двадцать три", "минус сто одиннадцать".
std::string russianNumberWords(std::int64_t value);

// "градус", "градуса" or "градусов" as the number asks.
std::string degreeWordFor(std::int64_t value);

std::string spokenTemperature(std::int32_t celsius);

}  // namespace nembra
