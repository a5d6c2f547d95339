#include "weather/frost_fit.h"

#include <array>
#include <cmath>
#include <utility>

namespace nembra {

namespace {

constexpr int kMaxTerms = 3;
using Row = std::array<double, kMaxTerms + 1>;  // the terms, then the night's minimum

using Normal = std::array<std::array<double, kMaxTerms + 1>, kMaxTerms>;  // XᵀX beside Xᵀy

// Adds (sign 1) or takes away (sign -1) one night's part of the normal equations.
void accumulate(Normal& m, const Row& r, int terms, double sign) {
    for (int i = 0; i < terms; ++i) {
        for (int j = 0; j < terms; ++j) m[i][j] += sign * r[i] * r[j];
        m[i][terms] += sign * r[i] * r[kMaxTerms];
    }
}

// Solves the normal equations (XᵀX)β = Xᵀy of `terms` unknowns over `rows`
// nights by Gaussian elimination with partial pivoting; none when they are
// (nearly) singular.
std::optional<std::array<double, kMaxTerms>> solve(Normal m, int terms, std::size_t rows) {
    for (int col = 0; col < terms; ++col) {
        int pivot = col;
        for (int i = col + 1; i < terms; ++i)
            if (std::fabs(m[i][col]) > std::fabs(m[pivot][col])) pivot = i;
        if (std::fabs(m[pivot][col]) < 1e-9 * static_cast<double>(rows)) return std::nullopt;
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

std::optional<std::array<double, kMaxTerms>> leastSquares(const std::vector<Row>& rows, int terms) {
    Normal m{};
    for (const Row& r : rows) accumulate(m, r, terms, 1.0);
    return solve(m, terms, rows.size());
}

// The night as a row of the fit's form; none when that form needs a dew point it lacks.
std::optional<Row> rowOf(const FrostNight& n, bool dewPoint) {
    if (!dewPoint) return Row{n.evening, 1.0, 0.0, n.minimum};
    if (!n.eveningDewPoint) return std::nullopt;
    return Row{n.evening, *n.eveningDewPoint, 1.0, n.minimum};
}

double predictRow(const std::array<double, kMaxTerms>& beta, const Row& r, int terms) {
    double sum = 0;
    for (int i = 0; i < terms; ++i) sum += beta[i] * r[i];
    return sum;
}

std::optional<FrostFit> fitRows(const std::vector<Row>& rows, bool useDewPoint) {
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

}  // namespace

// A dew point that only follows T (a humidity that never changes) tells
// nothing T does not: then T alone.
std::optional<FrostFit> fitFrostNights(const std::vector<FrostNight>& nights) {
    std::vector<Row> withDewPoint, withoutDewPoint;
    for (const FrostNight& n : nights) {
        withoutDewPoint.push_back(*rowOf(n, false));
        if (const auto row = rowOf(n, true)) withDewPoint.push_back(*row);
    }
    if (const auto fit = fitRows(withDewPoint, true)) return fit;
    return fitRows(withoutDewPoint, false);
}

// The normal equations over all the nights, less one night at a time: one
// pass and a small solve per night, not a fit per night.
std::vector<std::optional<double>> leaveOneOutPredictions(const std::vector<FrostNight>& nights, const FrostFit& fit) {
    const bool dewPoint = fit.usesDewPoint;
    const int terms = dewPoint ? 3 : 2;
    std::vector<std::optional<Row>> rows;
    Normal all{};
    std::size_t count = 0;
    for (const FrostNight& n : nights) {
        rows.push_back(rowOf(n, dewPoint));
        if (!rows.back()) continue;
        accumulate(all, *rows.back(), terms, 1.0);
        ++count;
    }
    std::vector<std::optional<double>> predictions(nights.size());
    if (count <= static_cast<std::size_t>(terms)) return predictions;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]) continue;
        Normal others = all;
        accumulate(others, *rows[i], terms, -1.0);
        if (const auto beta = solve(others, terms, count - 1)) predictions[i] = predictRow(*beta, *rows[i], terms);
    }
    return predictions;
}

}  // namespace nembra
