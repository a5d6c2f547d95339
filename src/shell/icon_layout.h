// Where the text of the tray icon's 16 by 16 picture goes.
#pragma once

namespace nembra {

inline constexpr int kIconSize = 16;

// One coordinate of the text's top-left corner for a text extent (width or
// height) in pixels: (15 - extent) / 2, truncating toward zero, plus an
// offset. The constant is 15, not 16: a text 13 wide starts at 1, 14 wide at
// 0, 17 and 18 wide both at -1.
constexpr int iconTextOrigin(int extent, int offset = 0) {
    return (15 - extent) / 2 + offset;
}

}  // namespace nembra
