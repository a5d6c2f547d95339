/*
 * Maps a balloon kind to an icon and fills BalloonRecord's fixed fields by bounded copies, leaving
 * the previous icon when the kind has none.
 */
#include "shell/balloon.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace nembra {

std::optional<BalloonIcon> balloonIconOfKind(std::int16_t kind) {
    switch (kind) {
        case 0: return BalloonIcon::None;
        case 1: return BalloonIcon::Information;
        case 2: return BalloonIcon::Error;
        case 3: return BalloonIcon::Warning;
        default: return std::nullopt;
    }
}

void copyBounded(std::span<char> field, std::string_view text, std::size_t n) {
    if (field.size() < n + 1) throw std::length_error("copyBounded: field too small");
    const std::size_t zero = text.find('\0');
    // For "ab\0cd" with n 255, two bytes are copied and field[2] becomes zero; a 300-byte text
    // without a zero stops at 255 bytes.
    const std::size_t count = std::min({zero == std::string_view::npos ? text.size() : zero, n});
    std::memcpy(field.data(), text.data(), count);
    field[count] = '\0';
}

void BalloonRecord::update(std::int16_t kind, std::string_view text, std::string_view title) {
    copyBounded(info, text, kTextMax);
    timeoutMs = kTimeoutMs;
    copyBounded(infoTitle, title, kTitleMax);
    if (const auto kindIcon = balloonIconOfKind(kind)) icon = *kindIcon;
}

}  // namespace nembra
