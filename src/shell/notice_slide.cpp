#include "shell/notice_slide.h"

namespace nembra {

NoticeSlide::NoticeSlide(const WorkArea& area, int screenRight)
    : x_(area.right), y_(area.bottom - kHeight), target_(screenRight - kWidth), outEnd_(area.right) {}

SlideAction NoticeSlide::next() {
    using Kind = SlideAction::Kind;
    switch (phase_) {
        case Phase::In:
            // An odd distance stops one pixel short of the target: the steps
            // are 2 pixels and the loop ends once x is at or left of it.
            if (x_ > target_) {
                x_ -= kStep;
                return {Kind::Move, x_, y_, kInDelayMs};
            }
            phase_ = Phase::Hold;
            [[fallthrough]];
        case Phase::Hold: phase_ = Phase::Out; return {Kind::Hold, x_, y_, kHoldMs};
        case Phase::Out:
            if (x_ < outEnd_) {
                x_ += kStep;
                return {Kind::Move, x_, y_, kOutDelayMs};
            }
            phase_ = Phase::Done;
            [[fallthrough]];
        case Phase::Done: break;
    }
    return {Kind::Done, x_, y_, 0};
}

}  // namespace nembra
