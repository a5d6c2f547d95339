/*
 * Draws the text icon: the font is sized for the picture, the text box is measured with that font
 * and placed by the layout rule, and the text is drawn on its baseline.
 */
#include "shell/text_icon.h"

#include <QFontMetrics>
#include <QPainter>

namespace nembra {

QFont trayIconFont(int size) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(iconFontPixelSize(size));  // 7 pt at 96 dpi in 16 px, rounded to whole pixels
    font.setStyleStrategy(QFont::PreferMatch);
    return font;
}

QSize textIconExtent(const QString& text, int size) {
    const QFontMetrics metrics(trayIconFont(size));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

QImage renderTextIcon(const QString& text, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QFont font = trayIconFont(size);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QSize extent = textIconExtent(text, size);
    const int left = scaledIconTextOrigin(size, extent.width());
    const int top = scaledIconTextOrigin(size, extent.height());
    // drawText takes a baseline point, so the ascent is added to the top of the box.
    painter.drawText(QPoint(left, top + QFontMetrics(font).ascent()), text);
    return image;
}

QList<QImage> renderTextIconSizes(const QString& text) {
    // The default 16 pixel picture comes first, then kLargerIconSizes in their own order.
    QList<QImage> pictures{renderTextIcon(text)};
    for (int size : kLargerIconSizes) pictures.append(renderTextIcon(text, size));
    return pictures;
}

}  // namespace nembra
