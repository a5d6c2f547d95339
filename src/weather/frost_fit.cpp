#include "weather/frost_fit.h"

#include <array>
#include <cmath>
#include <utility>

namespace nembra {

namespace {

constexpr int kMaxTerms = 3;
using Row = std::array<double, kMaxTerms + 1>;  // the terms, then the night's minimum

// Solves the normal equations (XᵀX)β = Xᵀy of `terms` unknowns by Gaussian
// elimination with partial pivoting; none when they are (nearly) singular.
std::optional<std::array<double, kMaxTerms>> leastSquares(const std::vector<Row>& rows, int terms) {
    std::array<std::array<double, kMaxTerms + 1>, kMaxTerms> m{};
    for (const Row& r : rows)
        for (int i = 0; i < terms; ++i) {
            for (int j = 0; j < terms; ++j) m[i][j] += r[i] * r[j];
            m[i][terms] += r[i] * r[kMaxTerms];
        }
    for (int col = 0; col < terms; ++col) {
        int pivot = col;
        for (int i = col + 1; i < terms; ++i)
            if (std::fabs(m[i][col]) > std::fabs(m[pivot][col])) pivot = i;
        if (std::fabs(m[pivot][col]) < 1e-9 * static_cast<double>(rows.size())) return std::nullopt;
        std::swap(m[col], m[pivot]);
        for (int i = 0; i < terms; ++i) {
            if (i == col) continue;
            const double factor = m[i][col] / m[col][col];
            for (int j = col; j <= terms; ++j) m[i][j] -= factor * m[col][j];
        }
    }
    std::array<double, kMaxTerms> beta{};
    for (int i = 0; i < terms; ++i) beta[i] = m[i][terms] / m[i][i];
    return beta;
}

}  // namespace

std::optional<FrostFit> fitFrostNights(const std::vector<FrostNight>& nights) {
    std::vector<Row> withDewPoint, withoutDewPoint;
    for (const FrostNight& n : nights) {
        withoutDewPoint.push_back({n.evening, 1.0, 0.0, n.minimum});
        if (n.eveningDewPoint) withDewPoint.push_back({n.evening, *n.eveningDewPoint, 1.0, n.minimum});
    }
    const bool useDewPoint = withDewPoint.size() >= kFrostFitMinimumNights;
    const std::vector<Row>& rows = useDewPoint ? withDewPoint : withoutDewPoint;
    if (rows.size() < kFrostFitMinimumNights) return std::nullopt;
    const int terms = useDewPoint ? 3 : 2;
    const auto beta = leastSquares(rows, terms);
    if (!beta) return std::nullopt;

    FrostFit fit;
    fit.usesDewPoint = useDewPoint;
    fit.a = (*beta)[0];
    fit.b = useDewPoint ? (*beta)[1] : 0.0;
    fit.c = (*beta)[terms - 1];
    fit.nights = rows.size();
    double squares = 0;
    for (const Row& r : rows) {
        const double error = fit.predict(r[0], useDewPoint ? std::optional(r[1]) : std::nullopt) - r[kMaxTerms];
        squares += error * error;
    }
    fit.rmse = std::sqrt(squares / static_cast<double>(rows.size()));
    return fit;
}

}  // namespace nembra
