// The night's lowest temperature predicted from the evening, learned from
// the station's own nights by the agricultural method (FAO, "Frost
// Protection: fundamentals, practice and economics", 2005, ch. 5):
//   Tmin = a·T + b·Td + c
// with T and the dew point Td taken in the evening and a, b, c fitted by
// least squares; without humidity, Tmin = a·T + c. Plain.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace nembra {

// One stored night, in °C.
struct FrostNight {
    double evening = 0;                     // T
    std::optional<double> eveningDewPoint;  // Td, where a sensor had humidity
    double minimum = 0;                     // the night's lowest reading
    int day = 0;                            // the evening's local day, 20240331; 0 when not known
};

struct FrostFit {
    double a = 0, b = 0, c = 0;  // b is 0 without the dew point
    bool usesDewPoint = false;
    double rmse = 0;         // over the nights it was fitted on, °C
    std::size_t nights = 0;  // how many

    double predict(double evening, std::optional<double> eveningDewPoint) const {
        return a * evening + (usesDewPoint && eveningDewPoint ? b * *eveningDewPoint : 0.0) + c;
    }
};

// Fewer stored nights than this, and the station keeps to its table.
inline constexpr std::size_t kFrostFitMinimumNights = 14;

// The fit over `nights`: with the dew point when at least the minimum of
// nights have one and it varies apart from T (only those nights are used
// then), else on T alone. None
// with too few nights, or when the evenings do not vary enough to fit
// (all the same temperature, say).
std::optional<FrostFit> fitFrostNights(const std::vector<FrostNight>& nights);

// Each night predicted by the fit's form (with or without the dew point)
// fitted on all the other nights: what the fit would have said of a night
// it had not seen. In the order of `nights`; none for a night that form
// leaves out (no dew point) or when the others cannot be fitted.
std::vector<std::optional<double>> leaveOneOutPredictions(const std::vector<FrostNight>& nights, const FrostFit& fit);

}  // namespace nembra
