/*
 * Implements the desktop shell on Qt. It creates the application object, or none when no display
 * can be reached, and owns the notice window, the tray menu and icon, a box used when a balloon
 * goes unanswered, and the hot keys. Each of these is made by its own call. The calls that forward
 * to one of them do nothing while it is absent. The tray icon keeps a reference to the tray menu,
 * so the menu is built before the icon and dropped after it.
 */
#include "shell/qt_desktop_shell.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "core/cp1251.h"
#include "core/journal.h"
#include "shell/display_probe.h"

namespace nembra {

QtDesktopShell::QtDesktopShell() = default;

// The icon is released before the menu it refers to, and the hot keys go before anything else.
QtDesktopShell::~QtDesktopShell() {
    hotKeys_.reset();
    trayIcon_.reset();
    trayMenu_.reset();
    notice_.reset();
    balloonBox_.reset();
}

std::unique_ptr<QCoreApplication> QtDesktopShell::createApplication(int& argc, char** argv) {
    // A stale DISPLAY (a session that has ended, a forwarded display that is
    // gone) would make QApplication abort; the station runs headless instead.
    if (const std::optional<std::string> unreachable = unreachableDisplays()) {
        // An empty name gives just "cannot open the display; running headless"; a non-empty name
        // follows "display" after one space.
        const std::string named = unreachable->empty() ? "" : " " + *unreachable;
        journalLine("cannot open the display" + named + "; running headless");
        // The caller gets no application; showErrorBox then shows nothing, because it needs a
        // QApplication.
        return nullptr;
    }
    return std::make_unique<QApplication>(argc, argv);
}

// The panel is a widget, so this needs the QApplication; showNotice before this call is dropped.
void QtDesktopShell::initNotice() { notice_ = std::make_unique<NoticeWindow>(); }

void QtDesktopShell::showNotice(const std::string& text, std::function<void()> done) {
    if (notice_) notice_->show(text, std::move(done));
}

void QtDesktopShell::createTray(const std::string& menu0, const std::string& menu1, const std::string& menu2,
                                std::function<void(int tag)> onMenuClick, std::function<void()> onClick) {
    // The menu is built first because the icon is constructed on a reference to it.
    trayMenu_ = std::make_unique<TrayMenu>(menu0, menu1, menu2, std::move(onMenuClick));
    trayIcon_ = std::make_unique<TrayIcon>(*trayMenu_, std::move(onClick));
}

void QtDesktopShell::removeTray() {
    trayIcon_.reset();
    trayMenu_.reset();
}

void QtDesktopShell::setTrayText(const std::string& text, const std::string& hint) {
    if (!trayIcon_) return;
    trayIcon_->setText(text);
    trayIcon_->setHint(hint);
}

void QtDesktopShell::showBalloon(BalloonIcon icon, const std::string& title, const std::string& text, int timeoutMs) {
    if (!trayIcon_) return;
    // The lambda copies title and text because it can run later, when no notification service
    // answered, after the caller's strings are gone.
    trayIcon_->showBalloon(icon, title, text, timeoutMs,
                           [this, icon, title, text, timeoutMs] { showBalloonBox(icon, title, text, timeoutMs); });
}

// A balloon that no notification service took: a box that closes by itself
// after the balloon's time, the newest in place of an older one.
void QtDesktopShell::showBalloonBox(BalloonIcon icon, const std::string& title, const std::string& text,
                                    int timeoutMs) {
    // Indexed by the icon's integer value, so the rows must follow BalloonIcon's order, with None
    // at 0.
    static constexpr QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information, QMessageBox::Warning,
                                                  QMessageBox::Critical};
    // Assigning destroys any older box, so only the newest one stays on screen.
    balloonBox_ =
        std::make_unique<QMessageBox>(icons[static_cast<int>(icon)], QString::fromStdU16String(cp1251ToUtf16(title)),
                                      QString::fromStdU16String(cp1251ToUtf16(text)), QMessageBox::Ok);
    balloonBox_->setModal(false);
    balloonBox_->setAttribute(Qt::WA_QuitOnClose, false);  // the tray, not a window, keeps the station
    // The box is the timer's context, so if a newer box replaces it first, this pending close is
    // cancelled with it and cannot close the newer one.
    QTimer::singleShot(timeoutMs, balloonBox_.get(), &QMessageBox::close);
    balloonBox_->show();
}

int QtDesktopShell::registerHotKeys(std::function<void()> onPress) {
    hotKeys_ = nembra::registerHotKeys(std::move(onPress));
    // Reports how many grabs the HotKeys object made; it stays held until unregisterHotKeys or
    // destruction.
    return hotKeys_->grabCount();
}

void QtDesktopShell::unregisterHotKeys() { hotKeys_.reset(); }

void QtDesktopShell::showErrorBox(const std::string& title, const std::string& text) {
    // Headless runs have no QApplication; exec makes the box modal and blocks until it is closed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QMessageBox(QMessageBox::Critical, QString::fromStdU16String(cp1251ToUtf16(title)),
                QString::fromStdU16String(cp1251ToUtf16(text)))
        .exec();
}

}  // namespace nembra
