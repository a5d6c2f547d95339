#include "shell/tray_icon.h"

#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "core/cp1251.h"
#include "shell/sni_item.h"
#include "shell/sni_watch.h"
#include "shell/text_icon.h"

namespace nembra {

namespace {

QString fromCp1251(std::string_view bytes) { return QString::fromStdU16String(cp1251ToUtf16(bytes)); }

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
    const bool separator = caption == "-";
    // A separator's caption only says what it is; hosts that draw the menu
    // themselves would show it as text.
    auto* action = menu_->addAction(separator ? QString() : fromCp1251(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setData(tag);
    action->setSeparator(separator);
    if (handled) QObject::connect(action, &QAction::triggered, menu_.get(), [this, tag] { onMenuClick_(tag); });
}

TrayIcon::TrayIcon(TrayMenu& menu, std::function<void()> onClick, QDBusConnection bus)
    : menu_(menu),
      onClick_(std::move(onClick)),
      bus_(std::move(bus)),
      text_(QStringLiteral("X")),
      watch_(std::make_unique<SniWatch>(bus_)) {
    QObject::connect(watch_.get(), &SniWatch::hostChanged, watch_.get(), [this](bool present) { showOn(present); });
    showOn(watch_->hostPresent());
}

TrayIcon::~TrayIcon() {
    if (xembed_) xembed_->hide();
}

void TrayIcon::showOn(bool statusNotifierHost) {
    if (statusNotifierHost) {
        if (xembed_) xembed_->hide();
        xembed_.reset();
        if (!sni_) showSni();
    } else {
        sni_.reset();
        if (!xembed_) showXEmbed();
    }
}

// Made only while no StatusNotifierItem host is on the bus: Qt decides once
// per process, at its first tray icon, whether its icons go to such a host,
// and never looks again. Ours go to the XEmbed tray.
void TrayIcon::showXEmbed() {
    xembed_ = std::make_unique<QSystemTrayIcon>();
    xembed_->setContextMenu(menu_.menu());
    // A double click reports its first click as a trigger of its own, which
    // already ran the click handler; the double click itself does nothing.
    QObject::connect(xembed_.get(), &QSystemTrayIcon::activated, xembed_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) onClick_();
                     });
    // The picture comes before the icon is added, so the notification area
    // never sees an empty one.
    sendPicture();
    sendTip();
    xembed_->show();
}

void TrayIcon::showSni() {
    sni_ = std::make_unique<SniItem>(
        *menu_.menu(), [this] { onClick_(); }, bus_);
    sendPicture();
    sendTip();
    sni_->show();
}

void TrayIcon::setText(std::string_view text) {
    const QString next = fromCp1251(text);
    if (next == text_) return;
    text_ = next;
    sendPicture();
}

void TrayIcon::setHint(std::string_view hint) {
    const QString next = fromCp1251(hint.substr(0, 127));
    if (next == tip_) return;
    tip_ = next;
    sendTip();
}

void TrayIcon::sendPicture() {
    if (xembed_) xembed_->setIcon(QIcon(QPixmap::fromImage(renderTextIcon(text_))));
    if (sni_) {
        SniPixmaps pictures;
        for (const QImage& picture : renderTextIconSizes(text_)) pictures.append(toSniPixmap(picture));
        sni_->setPictures(pictures);
    }
}

void TrayIcon::sendTip() {
    if (xembed_) xembed_->setToolTip(tip_);
    if (sni_) sni_->setTip(tip_);
}

void TrayIcon::showBalloon(BalloonIcon icon, std::string_view title, std::string_view text, int timeoutMs,
                           std::function<void()> unanswered) {
    if (xembed_) xembed_->showMessage(fromCp1251(title), fromCp1251(text), messageIcon(icon), timeoutMs);
    if (sni_) sni_->notify(icon, fromCp1251(title), fromCp1251(text), timeoutMs, std::move(unanswered));
}

}  // namespace nembra
