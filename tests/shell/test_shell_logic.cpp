/*
 * Checks the shell logic that needs no Qt: where the icon text starts, bounded copies into fixed
 * char fields, how the balloon record cuts its strings and picks its icon, and the notice slide's
 * sequence of moves. The slide is driven to its end through next(), and run() collects every move
 * and the single hold between them. That lets the tests count the moves in and out and check where
 * each path ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp1251.h"
#include "shell/balloon.h"
#include "shell/icon_layout.h"
#include "shell/notice_slide.h"

using namespace nembra;

TEST(IconLayout, PlacesByFifteenWithTruncatingDivision) {
    struct Case {
        int extent, origin;
    };
    // The origin is (15 - extent) / 2 truncated toward zero: 14 gives 1 / 2 = 0, 16 gives -1 / 2 =
    // 0, 18 gives -3 / 2 = -1, and 6 gives 9 / 2 = 4.
    for (const Case c : {Case{13, 1}, {14, 0}, {15, 0}, {16, 0}, {17, -1}, {18, -1}, {19, -2}, {10, 2}, {6, 4}})
        EXPECT_EQ(iconTextOrigin(c.extent), c.origin) << "extent " << c.extent;
    // With 2 as the second argument, extent 13 lands at 3, which is two more than its origin of 1
    // without it.
    EXPECT_EQ(iconTextOrigin(13, 2), 3);
}

TEST(CopyBounded, CutsAtTheLimitOrTheFirstZeroByte) {
    std::array<char, 6> field;
    field.fill('#');
    // field starts full of '#', so reading it back as a C string only works if copyBounded writes
    // a zero after "abcde".
    copyBounded(field, "abcdefgh", 5);
    EXPECT_EQ(std::string(field.data()), "abcde");

    // The view holds five bytes with a zero third, and the copy stops there even though the limit
    // allows five.
    copyBounded(field, std::string_view("ab\0cd", 5), 5);
    EXPECT_EQ(std::string(field.data()), "ab");
    copyBounded(field, "", 5);
    EXPECT_EQ(field[0], '\0');
    // A limit of 6 leaves no room for the terminator in a 6-byte field, so the call throws.
    EXPECT_THROW(copyBounded(field, "x", 6), std::length_error);
}

TEST(BalloonRecord, CutsTextTo255AndTitleTo63) {
    BalloonRecord record;
    record.update(1, std::string(300, 'a'), std::string(70, 'b'));
    EXPECT_EQ(record.text(), std::string(255, 'a'));
    EXPECT_EQ(record.title(), std::string(63, 'b'));
    // After an update the timeout is 5000 ms.
    EXPECT_EQ(record.timeoutMs, 5000);
    // Windows-1251 bytes are copied as they are.
    record.update(1, "Удалено HID: термометр"_cp, "Kalvora"_cp);
    EXPECT_EQ(record.text(), "Удалено HID: термометр"_cp);
}

TEST(BalloonRecord, KindsCrossTwoAndThreeAndOthersKeepThePreviousIcon) {
    struct Step {
        std::int16_t kind;
        BalloonIcon icon;
    };
    // Kinds 1, 2, 3 and 0 set Information, Error, Warning and None. Kinds 7, -1 and 32767 keep the
    // icon before them. Kind 4 leaves Warning, which either rule would give. The first step, 5,
    // shows that a fresh record has no icon.
    const std::vector<Step> steps = {
        {5, BalloonIcon::None},  // the record starts without an icon
        {1, BalloonIcon::Information}, {7, BalloonIcon::Information}, {2, BalloonIcon::Error},
        {-1, BalloonIcon::Error},      {3, BalloonIcon::Warning},     {4, BalloonIcon::Warning},
        {0, BalloonIcon::None},        {32767, BalloonIcon::None},
    };
    BalloonRecord record;
    for (const Step& s : steps) {
        record.update(s.kind, "t", "h");
        EXPECT_EQ(record.icon, s.icon) << "kind " << s.kind;
    }
}

namespace {

struct SlideRun {
    std::vector<SlideAction> moves;  // in and out, in order
    int inMoves = 0;
    std::optional<SlideAction> hold;
};

SlideRun run(const WorkArea& area, int screenRight) {
    NoticeSlide slide(area, screenRight);
    SlideRun r;
    // The guard fails a slide that never reports Done within 10000 actions. Moves seen before the
    // hold are counted as the slide in.
    for (int guard = 0; guard < 10000; ++guard) {
        const SlideAction a = slide.next();
        if (a.kind == SlideAction::Kind::Done) return r;
        if (a.kind == SlideAction::Kind::Hold) {
            EXPECT_FALSE(r.hold) << "a second hold";
            r.hold = a;
            continue;
        }
        if (!r.hold) ++r.inMoves;
        r.moves.push_back(a);
    }
    ADD_FAILURE() << "the slide never ends";
    return r;
}

}  // namespace

TEST(NoticeSlide, FullScreenWidthWorkAreaSlides250PixelsEachWay) {
    // y is bottom - 80 = 970. 125 steps of 2 pixels take x from 1920 down to 1670 at 10 ms each,
    // and the way out steps back the same 2 pixels at 5 ms each.
    const WorkArea area{0, 0, 1920, 1050};  // a 30 pixel taskbar at the bottom
    const SlideRun r = run(area, 1920);
    ASSERT_EQ(r.inMoves, 125);
    ASSERT_EQ(r.moves.size(), 250u);
    EXPECT_EQ(r.moves.front(), (SlideAction{SlideAction::Kind::Move, 1918, 970, 10}));
    EXPECT_EQ(r.moves[124], (SlideAction{SlideAction::Kind::Move, 1670, 970, 10}));
    EXPECT_EQ(*r.hold, (SlideAction{SlideAction::Kind::Hold, 1670, 970, 2500}));
    EXPECT_EQ(r.moves[125], (SlideAction{SlideAction::Kind::Move, 1672, 970, 5}));
    EXPECT_EQ(r.moves.back(), (SlideAction{SlideAction::Kind::Move, 1920, 970, 5}));
}

TEST(NoticeSlide, EdgeCasesOfTheWorkArea) {
    struct Case {
        const char* what;
        WorkArea area;
        int screenRight;
        int inMoves, stopX, outMoves, endX;
    };
    // Every step is 2 pixels: 1917 - 124 × 2 = 1669 and 1920 - 285 × 2 = 1350. Where the stop
    // point is at or right of the start, as with 1670, 1620 or 2310, there are no moves but still
    // exactly one hold.
    const Case cases[] = {
        // A right taskbar 3 wide: odd distance, stops one short, ends on the edge.
        {"odd distance", {0, 0, 1917, 1080}, 1920, 124, 1669, 124, 1917},
        {"right taskbar 250 wide", {0, 0, 1670, 1080}, 1920, 0, 0, 0, 0},
        {"right taskbar 300 wide", {0, 0, 1620, 1080}, 1920, 0, 0, 0, 0},
        // The screen grew after start: the target follows, the start does not.
        {"wider screen", {0, 0, 1920, 1080}, 2560, 0, 0, 0, 0},
        {"narrower screen", {0, 0, 1920, 1080}, 1600, 285, 1350, 285, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SlideRun r = run(c.area, c.screenRight);
        ASSERT_TRUE(r.hold);
        EXPECT_EQ(r.hold->waitMs, 2500);
        EXPECT_EQ(r.inMoves, c.inMoves);
        EXPECT_EQ(int(r.moves.size()) - r.inMoves, c.outMoves);
        if (c.inMoves > 0) {
            EXPECT_EQ(r.moves[c.inMoves - 1].x, c.stopX);
        }
        if (c.outMoves > 0) {
            EXPECT_EQ(r.moves.back().x, c.endX);
        }
        // Every move, in or out, keeps the panel 80 pixels above the work area's bottom.
        for (const SlideAction& m : r.moves) EXPECT_EQ(m.y, c.area.bottom - 80);
    }
}
