// The balloon request of the shell notification helper: a fixed record that
// each call overwrites in part, so a kind without an icon of its own keeps the
// icon of the previous balloon.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nembra {

enum class BalloonIcon { None, Information, Warning, Error };

// Kinds 0 to 3: none, information, error, warning (2 and 3 cross over).
// Any other kind has no icon of its own.
std::optional<BalloonIcon> balloonIconOfKind(std::int16_t kind);

// Copies the bytes of text up to its first zero byte or n bytes, whichever
// comes first, into field and writes a zero byte after them. The field must
// hold n + 1 bytes; a smaller one is an error (std::length_error).
void copyBounded(std::span<char> field, std::string_view text, std::size_t n);

struct BalloonRecord {
    static constexpr std::size_t kTextMax = 255;
    static constexpr std::size_t kTitleMax = 63;
    static constexpr int kTimeoutMs = 5000;

    std::array<char, kTextMax + 1> info{};
    std::array<char, kTitleMax + 1> infoTitle{};
    int timeoutMs = 0;
    BalloonIcon icon = BalloonIcon::None;

    // The record's part of trayBalloon: texts cut, the kind's icon taken.
    void update(std::int16_t kind, std::string_view text, std::string_view title);

    std::string_view text() const { return info.data(); }
    std::string_view title() const { return infoTitle.data(); }
};

}  // namespace nembra
