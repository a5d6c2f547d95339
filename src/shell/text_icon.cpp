#include "shell/text_icon.h"

#include <QFontMetrics>
#include <QPainter>

#include "shell/icon_layout.h"

namespace nembra {

QFont trayIconFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);  // 7 pt at 96 dpi, rounded to whole pixels
    font.setStyleStrategy(QFont::PreferMatch);
    return font;
}

QSize textIconExtent(const QString& text) {
    const QFontMetrics metrics(trayIconFont());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

QImage renderTextIcon(const QString& text) {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QFont font = trayIconFont();
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QSize extent = textIconExtent(text);
    const int left = iconTextOrigin(extent.width());
    const int top = iconTextOrigin(extent.height());
    painter.drawText(QPoint(left, top + QFontMetrics(font).ascent()), text);
    return image;
}

}  // namespace nembra
