// The movement of the slide-in notice as a state machine: each next() gives
// one move of the window and the time to wait after it, then the hold, then
// the moves out, then the end. The window code only follows the steps.
#pragma once

namespace nembra {

// A screen rectangle with right and bottom one past the last pixel.
struct WorkArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct SlideAction {
    enum class Kind { Move, Hold, Done };
    Kind kind = Kind::Done;
    int x = 0;  // Move: the window's new top-left corner
    int y = 0;
    int waitMs = 0;  // Move, Hold: time until the next step

    bool operator==(const SlideAction&) const = default;
};

class NoticeSlide {
public:
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 80;
    static constexpr int kStep = 2;
    static constexpr int kInDelayMs = 10;
    static constexpr int kHoldMs = 2500;
    static constexpr int kOutDelayMs = 5;

    // One show: slides in from the work area's right edge until the window's
    // left edge reaches screenRight - 250, holds, and slides back out to the
    // work area's right edge, along the work area's bottom.
    NoticeSlide(const WorkArea& area, int screenRight);

    SlideAction next();

private:
    enum class Phase { In, Hold, Out, Done };

    Phase phase_ = Phase::In;
    int x_;
    int y_;
    int target_;
    int outEnd_;
};

}  // namespace nembra
