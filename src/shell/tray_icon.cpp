#include "shell/tray_icon.h"

#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "core/cp1251.h"
#include "shell/text_icon.h"

namespace nembra {

namespace {

QString fromCp1251(std::string_view bytes) {
    return QString::fromStdU16String(cp1251ToUtf16(bytes));
}

QSystemTrayIcon::MessageIcon messageIcon(BalloonIcon icon) {
    switch (icon) {
        case BalloonIcon::Information: return QSystemTrayIcon::Information;
        case BalloonIcon::Warning: return QSystemTrayIcon::Warning;
        case BalloonIcon::Error: return QSystemTrayIcon::Critical;
        case BalloonIcon::None: break;
    }
    return QSystemTrayIcon::NoIcon;
}

}  // namespace

TrayMenu::TrayMenu(std::string_view menu0, std::string_view menu1, std::string_view menu2,
                   std::function<void(int tag)> onMenuClick)
    : menu_(std::make_unique<QMenu>()), onMenuClick_(std::move(onMenuClick)) {
    addItem("dat", menu0, 0, true);
    addItem("tir", "-", 1, false);
    addItem("about", menu1, 2, true);
    addItem("exit1", menu2, 3, true);
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::addItem(const char* name, std::string_view caption, int tag, bool handled) {
    auto* action = menu_->addAction(fromCp1251(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setData(tag);
    if (caption == "-") action->setSeparator(true);
    if (handled)
        QObject::connect(action, &QAction::triggered, menu_.get(), [this, tag] { onMenuClick_(tag); });
}

TrayIcon::TrayIcon(TrayMenu& menu, std::function<void()> onClick)
    : icon_(std::make_unique<QSystemTrayIcon>()), onClick_(std::move(onClick)) {
    icon_->setContextMenu(menu.menu());
    // A double click reports its first click as a trigger of its own, which
    // already ran the click handler; the double click itself does nothing.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) onClick_();
                     });
    // The picture comes before the icon is added, so the notification area
    // never sees an empty one.
    setText("X");
    icon_->show();
}

TrayIcon::~TrayIcon() { icon_->hide(); }

void TrayIcon::setText(std::string_view text) {
    icon_->setIcon(QIcon(QPixmap::fromImage(renderTextIcon(fromCp1251(text)))));
}

void TrayIcon::setHint(std::string_view hint) {
    icon_->setToolTip(fromCp1251(hint.substr(0, 127)));
}

void TrayIcon::showBalloon(BalloonIcon icon, std::string_view title, std::string_view text,
                           int timeoutMs) {
    icon_->showMessage(fromCp1251(title), fromCp1251(text), messageIcon(icon), timeoutMs);
}

}  // namespace nembra
