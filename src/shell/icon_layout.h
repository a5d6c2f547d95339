// Where the text of the tray icon's pictures goes: the 16 by 16 picture, and
// the larger ones offered to hosts that draw icons bigger, the same rule
// scaled.
#pragma once

#include <array>

namespace nembra {

inline constexpr int kIconSize = 16;

// The sizes offered beside the 16 pixel picture.
inline constexpr std::array<int, 3> kLargerIconSizes = {22, 24, 32};

// One coordinate of the text's top-left corner for a text extent (width or
// height) in pixels: (15 - extent) / 2, truncating toward zero, plus an
// offset. The constant is 15, not 16: a text 13 wide starts at 1, 14 wide at
// 0, 17 and 18 wide both at -1.
constexpr int iconTextOrigin(int extent, int offset = 0) { return (15 - extent) / 2 + offset; }

// The same rule in a picture `size` pixels square: (size - 1 - extent) / 2,
// truncating toward zero. For 16 it is iconTextOrigin.
constexpr int scaledIconTextOrigin(int size, int extent) { return (size - 1 - extent) / 2; }

// The font's pixel size in a picture `size` pixels square: 9 pixels at 16,
// scaled and rounded half up (12 at 22, 14 at 24, 18 at 32).
constexpr int iconFontPixelSize(int size) { return (9 * size + 8) / 16; }

static_assert(scaledIconTextOrigin(kIconSize, 14) == iconTextOrigin(14));
static_assert(scaledIconTextOrigin(kIconSize, 17) == iconTextOrigin(17));
static_assert(iconFontPixelSize(kIconSize) == 9);

}  // namespace nembra
