#include "shell/notice_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "core/cp1251.h"

namespace nembra {

namespace {

const QColor kNoticeColor(166, 202, 240);
constexpr double kNoticeOpacity = 200.0 / 255.0;

WorkArea primaryWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

}  // namespace

NoticeWindow::NoticeWindow() : workArea_(primaryWorkArea()) {
    // A tool window that bypasses the window manager: no frame, no taskbar
    // entry, above everything, never takes the focus.
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                    Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    panel_->setWindowTitle(QStringLiteral("usb"));
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setFixedSize(NoticeSlide::kWidth, NoticeSlide::kHeight);
    panel_->move(screenRight() - NoticeSlide::kWidth, workArea_.bottom);
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, kNoticeColor);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel_->setPalette(palette);
    panel_->setAutoFillBackground(true);
    panel_->setWindowOpacity(kNoticeOpacity);

    // The label reaches 7 pixels past the right edge, so centred lines sit
    // 4 to 5 pixels right of the panel's centre.
    label_ = new QLabel(panel_.get());
    label_->setGeometry(2, 3, 255, 75);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setWordWrap(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    label_->setFont(font);
    label_->setText(QStringLiteral("Kalvora"));

    timer_ = new QTimer(panel_.get());
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, panel_.get(), [this] { step(); });
}

NoticeWindow::~NoticeWindow() = default;

void NoticeWindow::show(std::string_view text, std::function<void()> done) {
    queue_.push_back({QString::fromStdU16String(cp1251ToUtf16(text)), std::move(done)});
    if (!busy()) startNext();
}

int NoticeWindow::screenRight() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().x() + screen->geometry().width() : 0;
}

void NoticeWindow::startNext() {
    if (queue_.empty()) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    label_->setText(current_->text);
    // The work area is the one read at start; the screen's width is read anew.
    slide_.emplace(workArea_, screenRight());
    step();
}

void NoticeWindow::step() {
    const SlideAction action = slide_->next();
    if (action.kind == SlideAction::Kind::Done) {
        finish();
        return;
    }
    if (action.kind == SlideAction::Kind::Move) panel_->move(action.x, action.y);
    if (!panel_->isVisible()) {
        panel_->show();
        panel_->raise();
    }
    timer_->start(action.waitMs);
}

void NoticeWindow::finish() {
    panel_->hide();
    slide_.reset();
    const auto done = std::move(current_->done);
    current_.reset();
    if (done) done();
    // The next show starts from the event loop, after whatever done started.
    if (!queue_.empty())
        QTimer::singleShot(0, panel_.get(), [this] {
            if (!busy()) startNext();
        });
}

}  // namespace nembra
