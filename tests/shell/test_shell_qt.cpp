// The Qt side of the shell under the offscreen platform: the icon picture,
// the menu and the notice's run and queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "core/cp1251.h"
#include "shell/icon_layout.h"
#include "shell/notice_window.h"
#include "shell/text_icon.h"
#include "shell/tray_icon.h"

using namespace nembra;

namespace {
QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// The text drawn in the icon's font and colours with its top-left corner at
// (16, 16) of a 48 by 48 black canvas: a picture independent of the icon's
// placement rule.
QImage referenceCanvas(const QString& text) {
    QImage canvas(48, 48, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setFont(trayIconFont());
    painter.setPen(Qt::white);
    painter.drawText(QPoint(16, 16 + QFontMetrics(trayIconFont()).ascent()), text);
    return canvas;
}

}  // namespace

TEST(TextIcon, ArialIsLiberationSansNinePixels) {
    const QFontInfo info(trayIconFont());
    EXPECT_EQ(info.family(), "Liberation Sans");
    EXPECT_EQ(info.pixelSize(), 9);
}

TEST(TextIcon, PictureIsTheTextPlacedByTheRule) {
    // Widths measured with Liberation Sans at 9 px; the line height is 10.
    struct Case { const char* text; int width, left; };
    const Case cases[] = {{"X", 6, 4}, {"23°", 14, 0}, {"-5°", 12, 1}, {"-25°", 17, -1}, {"0°", 9, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = qs(c.text);
        ASSERT_EQ(textIconExtent(text), QSize(c.width, 10));
        const int top = 2;  // (15 - 10) / 2
        const QImage icon = renderTextIcon(text);
        ASSERT_EQ(icon.size(), QSize(16, 16));
        const QImage expected = referenceCanvas(text).copy(16 - c.left, 16 - top, 16, 16);
        int lit = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb p = icon.pixel(x, y);
                ASSERT_EQ(qAlpha(p), 255) << "opaque at " << x << "," << y;
                ASSERT_EQ(p, expected.pixel(x, y)) << "at " << x << "," << y;
                ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << "white on black only";
                if (qRed(p) > 128) ++lit;
            }
        EXPECT_GT(lit, 4);
    }
}

TEST(TrayMenu, FourItemsWithNamesCaptionsAndTags) {
    std::vector<int> clicked;
    TrayMenu menu("Текущие данные"_cp, "O программе..."_cp, "Выход"_cp, [&](int tag) { clicked.push_back(tag); });
    const auto actions = menu.menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    const char* names[] = {"dat", "tir", "about", "exit1"};
    const char* captions[] = {"Текущие данные", "-", "O программе...", "Выход"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->objectName(), names[i]);
        EXPECT_EQ(actions[i]->data().toInt(), i);
        EXPECT_EQ(actions[i]->isSeparator(), i == 1);
        if (i != 1) {
            EXPECT_EQ(actions[i]->text(), qs(captions[i]));
        }
        actions[i]->trigger();
    }
    EXPECT_EQ(clicked, (std::vector<int>{0, 2, 3}));
}

TEST(TrayMenu, MissingCaptionGivesAnEmptyItemThatStillWorks) {
    int clicked = -1;
    TrayMenu menu("", "-", "x", [&](int tag) { clicked = tag; });
    const auto actions = menu.menu()->actions();
    EXPECT_EQ(actions[0]->text(), "");
    EXPECT_TRUE(actions[2]->isSeparator());  // a "-" caption is a separator line
    actions[0]->trigger();
    EXPECT_EQ(clicked, 0);
}

TEST(TrayIcon, StartsAsXWithoutTipAndTakesTextAndTip) {
    int clicks = 0;
    TrayMenu menu("a", "b", "c", [](int) {});
    TrayIcon icon(menu, [&] { ++clicks; });
    QSystemTrayIcon& native = icon.native();
    auto picture = [&] { return native.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(picture(), renderTextIcon("X"));
    EXPECT_TRUE(native.toolTip().isEmpty());
    EXPECT_EQ(native.contextMenu(), menu.menu());

    icon.setText("-5°"_cp);
    EXPECT_EQ(picture(), renderTextIcon(qs("-5°")));
    icon.setHint("Температура датчика = -5 °C"_cp);
    EXPECT_EQ(native.toolTip(), qs("Температура датчика = -5 °C"));
    icon.setHint(std::string(200, 'x'));
    EXPECT_EQ(native.toolTip(), QString(127, 'x'));

    // A left click runs the handler once; a double click adds nothing to its
    // first click; the other buttons do nothing.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                        QSystemTrayIcon::Context})
        emit native.activated(reason);
    EXPECT_EQ(clicks, 1);
}

TEST(NoticeWindow, PanelLookAndQueuedShowsInTurn) {
    NoticeWindow notice;
    QWidget& panel = notice.panel();
    EXPECT_EQ(panel.size(), QSize(250, 80));
    EXPECT_TRUE(panel.windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NEAR(panel.windowOpacity(), 200.0 / 255.0, 0.002);
    EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(166, 202, 240));
    EXPECT_FALSE(panel.isVisible());

    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const int right = avail.x() + avail.width(), bottom = avail.y() + avail.height();

    struct Seen { std::string text; bool panelVisible; QPoint pos; };
    std::vector<Seen> done;
    QPoint heldAt;
    QImage heldPicture;
    bool sawSecondWhileFirstRan = false;
    notice.show("один\nдва\nтри\nчетыре\nпять"_cp, [&] { done.push_back({"1", panel.isVisible(), panel.pos()}); });
    notice.show("второй"_cp, [&] { done.push_back({"2", panel.isVisible(), panel.pos()}); });
    QTimer::singleShot(2500, [&] {  // mid-hold of the first
        heldAt = panel.pos();
        heldPicture = panel.grab().toImage();
        sawSecondWhileFirstRan = done.empty() && notice.busy();
    });
    QElapsedTimer clock;
    clock.start();
    while (done.size() < 2 && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].text, "1");
    EXPECT_TRUE(sawSecondWhileFirstRan);
    EXPECT_EQ(heldAt, QPoint(right - 250, bottom - 80));
    for (const Seen& s : done) {
        EXPECT_FALSE(s.panelVisible) << "done runs after the panel has gone";
        EXPECT_EQ(s.pos, QPoint(right, bottom - 80));
    }
    EXPECT_FALSE(notice.busy());

    // Five lines, each centred on the label, which reaches past the panel's
    // right edge: 2 + 255 / 2, about 4.5 pixels right of the panel's centre.
    ASSERT_EQ(heldPicture.size(), QSize(250, 80));
    EXPECT_EQ(heldPicture.pixelColor(1, 78), QColor(166, 202, 240));
    std::vector<std::pair<int, int>> lines;  // left and right ink of each line
    bool inLine = false;
    for (int y = 0; y < 80; ++y) {
        int left = 250, right = -1;
        for (int x = 0; x < 250; ++x)
            if (qGray(heldPicture.pixel(x, y)) < 100) left = std::min(left, x), right = std::max(right, x);
        if (right < 0) {
            inLine = false;
            continue;
        }
        if (!inLine) lines.push_back({left, right});
        inLine = true;
        lines.back() = {std::min(lines.back().first, left), std::max(lines.back().second, right)};
    }
    ASSERT_EQ(lines.size(), 5u);
    for (const auto& [left, right] : lines) EXPECT_NEAR((left + right + 1) / 2.0, 2 + 255 / 2.0, 1.5);
}
