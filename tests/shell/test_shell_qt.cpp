// The Qt side of the shell under the offscreen platform: the icon pictures,
// the menu and its D-Bus form, the icon's updates and the notice's run and
// queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "core/cp1251.h"
#include "shell/dbus_menu.h"
#include "shell/icon_layout.h"
#include "shell/notice_window.h"
#include "shell/sni_item.h"
#include "shell/text_icon.h"
#include "shell/tray_icon.h"

using namespace nembra;

namespace {
// Passes the length explicitly, so a string_view with no terminating zero converts correctly.
QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// The text drawn in the icon's font for a picture of `size` and its colours
// with its top-left corner at (16, 16) of a 64 by 64 black canvas: a picture
// independent of the icon's placement rule.
QImage referenceCanvas(const QString& text, int size = kIconSize) {
    // The 64 by 64 canvas leaves room for negative origins and larger sizes. The baseline is 16 +
    // ascent, so the text's top sits at row 16, and a copy from (16 - left, 16 - top) gives the
    // expected icon.
    QImage canvas(64, 64, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setFont(trayIconFont(size));
    painter.setPen(Qt::white);
    painter.drawText(QPoint(16, 16 + QFontMetrics(trayIconFont(size)).ascent()), text);
    return canvas;
}

// No session bus: the icon goes to the XEmbed tray whatever this machine
// runs.
QDBusConnection noBus() { return QDBusConnection(QStringLiteral("nembra-test-no-bus")); }

}  // namespace

TEST(TextIcon, ArialIsLiberationSansNinePixels) {
    const QFontInfo info(trayIconFont());
    // Depends on the fonts installed on the test machine.
    EXPECT_EQ(info.family(), "Liberation Sans");
    EXPECT_EQ(info.pixelSize(), 9);
}

TEST(TextIcon, PictureIsTheTextPlacedByTheRule) {
    // Widths measured with Liberation Sans at 9 px; the line height is 10.
    struct Case {
        const char* text;
        int width, left;
    };
    // Each left is (15 - width) / 2 truncated: 6 gives 4, 12 gives 1, 17 gives -1, 9 gives 3.
    const Case cases[] = {{"X", 6, 4}, {"23°", 14, 0}, {"-5°", 12, 1}, {"-25°", 17, -1}, {"0°", 9, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = qs(c.text);
        ASSERT_EQ(textIconExtent(text), QSize(c.width, 10));
        const int top = 2;  // (15 - 10) / 2
        const QImage icon = renderTextIcon(text);
        ASSERT_EQ(icon.size(), QSize(16, 16));
        // For "-25°", left -1 makes the copy start at column 17, so the icon shows the text one
        // pixel cut off on the left.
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
        // More than four lit pixels keeps an empty icon from passing against an empty reference.
        EXPECT_GT(lit, 4);
    }
}

TEST(TextIcon, LargerPicturesScaleFontAndPlacement) {
    // Font pixel size 9 x N / 16 rounded; origin (N - 1 - extent) / 2,
    // truncating toward zero like the 16 pixel rule (-1 / 2 is 0).
    struct Case {
        int size;
        const char* text;
        int font, width, height, left, top;
    };
    // Font sizes: 9 × 22 / 16 = 12.375 gives 12, 24 gives 13.5 rounded to 14, and 32 gives 18.
    // Left for 24 and "-25°" is (23 - 26) / 2 = -1, and for 22 and "-25°" it is -1 / 2 = 0. Top
    // for 32 is (31 - 20) / 2 = 5.
    const Case cases[] = {
        {22, "X", 12, 8, 14, 6, 3},      {22, "-25°", 12, 22, 14, 0, 3}, {24, "-5°", 14, 18, 16, 2, 3},
        {24, "-25°", 14, 26, 16, -1, 3}, {32, "23°", 18, 27, 20, 2, 5},  {32, "0°", 18, 17, 20, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.text);
        const QString text = qs(c.text);
        EXPECT_EQ(QFontInfo(trayIconFont(c.size)).pixelSize(), c.font);
        ASSERT_EQ(textIconExtent(text, c.size), QSize(c.width, c.height));
        const QImage icon = renderTextIcon(text, c.size);
        ASSERT_EQ(icon.size(), QSize(c.size, c.size));
        EXPECT_EQ(icon, referenceCanvas(text, c.size).copy(16 - c.left, 16 - c.top, c.size, c.size));
    }
    const QList<QImage> all = renderTextIconSizes(qs("23°"));
    ASSERT_EQ(all.size(), 4);
    // renderTextIconSizes yields the 16, 22, 24 and 32 pixel pictures in that order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(all[i], renderTextIcon(qs("23°"), QList<int>{16, 22, 24, 32}[i]));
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
        EXPECT_EQ(actions[i]->text(), i == 1 ? QString() : qs(captions[i])) << "a separator shows no text";
        // Triggering the separator calls nothing, so only tags 0, 2 and 3 are recorded.
        actions[i]->trigger();
    }
    EXPECT_EQ(clicked, (std::vector<int>{0, 2, 3}));
}

TEST(TrayMenu, MissingCaptionGivesAnEmptyItemThatStillWorks) {
    int clicked = -1;
    TrayMenu menu("", "-", "x", [&](int tag) { clicked = tag; });
    const auto actions = menu.menu()->actions();
    EXPECT_EQ(actions[0]->text(), "");
    // The "-" caption is the second one given, yet the item it marks is at index 2.
    EXPECT_TRUE(actions[2]->isSeparator());  // a "-" caption is a separator line
    EXPECT_EQ(actions[2]->text(), "");
    actions[0]->trigger();
    EXPECT_EQ(clicked, 0);
}

TEST(TrayIcon, StartsAsXWithoutTipAndTakesTextAndTip) {
    int clicks = 0;
    TrayMenu menu("a", "b", "c", [](int) {});
    TrayIcon icon(
        menu, [&] { ++clicks; }, noBus());
    // Without a bus the icon is the XEmbed one and no StatusNotifier item exists.
    ASSERT_NE(icon.xembedIcon(), nullptr);
    EXPECT_EQ(icon.sniItem(), nullptr);
    QSystemTrayIcon& native = *icon.xembedIcon();
    auto picture = [&] { return native.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(picture(), renderTextIcon("X"));
    EXPECT_TRUE(native.toolTip().isEmpty());
    EXPECT_EQ(native.contextMenu(), menu.menu());

    icon.setText("-5°"_cp);
    EXPECT_EQ(picture(), renderTextIcon(qs("-5°")));
    icon.setHint("Температура датчика = -5 °C"_cp);
    EXPECT_EQ(native.toolTip(), qs("Температура датчика = -5 °C"));
    icon.setHint(std::string(200, 'x'));
    // The tip is cut to 127 characters.
    EXPECT_EQ(native.toolTip(), QString(127, 'x'));

    // A left click runs the handler once; a double click adds nothing to its
    // first click; the other buttons do nothing.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                        QSystemTrayIcon::Context})
        emit native.activated(reason);
    // Trigger counts once, DoubleClick adds nothing to it, and MiddleClick and Context are
    // ignored.
    EXPECT_EQ(clicks, 1);
}

TEST(TrayIcon, SendsPictureAndTipOnlyWhenTheyChange) {
    TrayMenu menu("a", "b", "c", [](int) {});
    TrayIcon icon(
        menu, [] {}, noBus());
    QSystemTrayIcon& native = *icon.xembedIcon();
    icon.setText("-5°"_cp);
    icon.setHint("Температура датчика = -5 °C"_cp);

    // Marks on the tray icon itself: a repeated text or tip must leave them.
    QPixmap mark(16, 16);
    mark.fill(Qt::red);
    // The mark is set on the native icon behind TrayIcon's back, so it survives only if TrayIcon
    // skips a repeated value. That shows it compares against what it last sent, not against the
    // native icon.
    native.setIcon(QIcon(mark));
    native.setToolTip("mark");
    const qint64 markKey = native.icon().cacheKey();
    for (int refresh = 0; refresh < 3; ++refresh) {
        icon.setText("-5°"_cp);
        icon.setHint("Температура датчика = -5 °C"_cp);
    }
    EXPECT_EQ(native.icon().cacheKey(), markKey);
    EXPECT_EQ(native.toolTip(), "mark");

    icon.setText("-6°"_cp);
    EXPECT_EQ(native.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), renderTextIcon(qs("-6°")));
    // The text and the tip are tracked separately, so a new picture leaves the marked tip alone.
    EXPECT_EQ(native.toolTip(), "mark") << "the tip did not change";
    icon.setHint("Температура датчика = -6 °C"_cp);
    EXPECT_EQ(native.toolTip(), qs("Температура датчика = -6 °C"));

    // A tip past 127 characters is compared as it is sent, cut.
    icon.setHint(std::string(200, 'x'));
    native.setToolTip("mark");
    icon.setHint(std::string(150, 'x'));
    // The 200 x's were sent cut to 127, and 150 x's cut to the same 127, so nothing is sent.
    EXPECT_EQ(native.toolTip(), "mark");
}

TEST(DBusMenu, TheTrayMenuAsHostsReadItAndClicksOnIt) {
    std::vector<int> clicked;
    TrayMenu tray("Текущие данные"_cp, "O программе..."_cp, "Выход"_cp, [&](int tag) { clicked.push_back(tag); });
    DBusMenu menu(*tray.menu(), noBus());
    const MenuLayout root = menu.layout(0, {});
    EXPECT_EQ(root.properties.value("children-display"), "submenu");
    ASSERT_EQ(root.children.size(), 4);
    const QVariantMap separator{{"type", "separator"}};
    const QVariantMap expected[] = {
        {{"label", qs("Текущие данные")}}, separator, {{"label", qs("O программе...")}}, {{"label", qs("Выход")}}};
    for (int i = 0; i < 4; ++i) {
        // D-Bus ids are the action index plus one, since 0 is the root.
        EXPECT_EQ(root.children[i].id, i + 1);
        EXPECT_EQ(root.children[i].properties, expected[i]) << i;
        EXPECT_TRUE(root.children[i].children.isEmpty());
    }
    // Asking only for "type" leaves a label-only item with no properties.
    EXPECT_EQ(menu.layout(0, {"type"}).children[0].properties, QVariantMap());
    // Id 3 is the third action, the caption after the separator.
    EXPECT_EQ(menu.GetProperty(3, "label").variant(), qs("O программе..."));

    // Clicks arrive one at a time or in groups; the separator, the root and
    // other events do nothing, an unknown id is reported back.
    menu.Event(4, "clicked", QDBusVariant(0), 0);
    menu.Event(1, "hovered", QDBusVariant(0), 0);
    const QList<int> unknown = menu.EventGroup({{2, "clicked", QDBusVariant(0), 0},
                                                {0, "clicked", QDBusVariant(0), 0},
                                                {1, "clicked", QDBusVariant(0), 0},
                                                {9, "clicked", QDBusVariant(0), 0}});
    // Of the group, id 2 is the separator and id 0 is the root, both ignored. Id 1 clicks tag 0,
    // and only 9 is unknown.
    EXPECT_EQ(unknown, QList<int>{9});
    EXPECT_TRUE(clicked.empty()) << "triggered from the event loop, after the call";
    QCoreApplication::processEvents();
    // The queued clicks run in arrival order once the event loop turns.
    EXPECT_EQ(clicked, (std::vector<int>{3, 0}));
}

TEST(DBusMenu, LabelsUseUnderscoreMnemonics) {
    const std::pair<const char*, const char*> cases[] = {
        {"Выход", "Выход"}, {"&Exit", "_Exit"}, {"R&&D", "R&D"}, {"a_b", "a__b"}, {"end&", "end_"}};
    for (const auto& [text, label] : cases) EXPECT_EQ(dbusMenuLabel(qs(text)), qs(label)) << text;
}

TEST(SniItem, AnnouncesChangesOnceShownAndTakesADoubleClickAsOne) {
    TrayMenu tray("a", "b", "c", [](int) {});
    int activations = 0, newIcons = 0, newTips = 0;
    SniItem item(
        *tray.menu(), [&] { ++activations; }, noBus());
    QObject::connect(&item, &SniItem::NewIcon, [&] { ++newIcons; });
    QObject::connect(&item, &SniItem::NewToolTip, [&] { ++newTips; });
    item.setPictures({toSniPixmap(renderTextIcon("X"))});
    item.setTip("before");
    // Changes made before show are kept but not announced.
    EXPECT_EQ(newIcons + newTips, 0) << "nothing to announce before the host knows the item";
    item.show();
    item.setTip("after");
    EXPECT_EQ(newTips, 1);
    // The tip is carried as the tool tip's title.
    EXPECT_EQ(item.toolTip().title, "after");

    item.setPictures({toSniPixmap(renderTextIcon("Y"))});
    EXPECT_EQ(newIcons, 1);

    // IconPixmap's pixels are ARGB in network byte order, row by row.
    QImage tiny(2, 1, QImage::Format_ARGB32);
    tiny.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0x44));
    tiny.setPixel(1, 0, qRgba(0xaa, 0xbb, 0xcc, 0xff));
    const SniPixmap pixmap = toSniPixmap(tiny);
    EXPECT_EQ(std::make_pair(pixmap.width, pixmap.height), std::make_pair(2, 1));
    // qRgba(0x11, 0x22, 0x33, 0x44) comes out as the bytes 44 11 22 33: alpha first, then red,
    // green and blue.
    EXPECT_EQ(pixmap.argb, QByteArray("\x44\x11\x22\x33\xff\xaa\xbb\xcc", 8));

    item.Activate(0, 0);
    item.Activate(0, 0);  // the second press of a double click
    // Two Activate calls in a row count as one activation.
    EXPECT_EQ(activations, 1);
}

TEST(NoticeWindow, PanelLookAndQueuedShowsInTurn) {
    NoticeWindow notice;
    QWidget& panel = notice.panel();
    EXPECT_EQ(panel.size(), QSize(250, 80));
    EXPECT_TRUE(panel.windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    // The opacity is 200 of 255, with 0.002 allowed for rounding.
    EXPECT_NEAR(panel.windowOpacity(), 200.0 / 255.0, 0.002);
    EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(166, 202, 240));
    EXPECT_FALSE(panel.isVisible());

    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // right and bottom are the available area's far edges, used for the expected hold and end
    // positions.
    const int right = avail.x() + avail.width(), bottom = avail.y() + avail.height();

    struct Seen {
        std::string text;
        bool panelVisible;
        QPoint pos;
    };
    std::vector<Seen> done;
    QPoint heldAt;
    QImage heldPicture;
    bool sawSecondWhileFirstRan = false;
    // The second show is queued while the first runs, and each done callback records whether the
    // panel was visible and where it stood.
    notice.show("один\nдва\nтри\nчетыре\nпять"_cp, [&] { done.push_back({"1", panel.isVisible(), panel.pos()}); });
    notice.show("второй"_cp, [&] { done.push_back({"2", panel.isVisible(), panel.pos()}); });
    QTimer::singleShot(2500, [&] {  // mid-hold of the first
        heldAt = panel.pos();
        heldPicture = panel.grab().toImage();
        // At that moment the first has not finished yet, and busy shows that the notice is still
        // running.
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
        // Both shows end with the panel at the available area's right edge, 80 above the bottom.
        EXPECT_EQ(s.pos, QPoint(right, bottom - 80));
    }
    EXPECT_FALSE(notice.busy());

    // Five lines, each centred on the label, which reaches past the panel's
    // right edge: 2 + 255 / 2, about 4.5 pixels right of the panel's centre.
    ASSERT_EQ(heldPicture.size(), QSize(250, 80));
    // A pixel near the bottom-left corner shows the panel's own colour with no border drawn over
    // it.
    EXPECT_EQ(heldPicture.pixelColor(1, 78), QColor(166, 202, 240));
    std::vector<std::pair<int, int>> lines;  // left and right ink of each line
    bool inLine = false;
    // Rows with any pixel darker than grey 100 belong to a line. Each run of such rows becomes one
    // entry, widened to the outermost ink of all its rows.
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
    // (left + right + 1) / 2 is the middle of the ink span with its right pixel included. It
    // should sit within 1.5 of 2 + 127.5 = 129.5 for every line.
    for (const auto& [left, right] : lines) EXPECT_NEAR((left + right + 1) / 2.0, 2 + 255 / 2.0, 1.5);
}
