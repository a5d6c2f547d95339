// The pictures of the text tray icon: opaque squares with the text in white
// "Arial" on black. The 16 by 16 one has the text at 7 points placed by
// iconTextOrigin; the larger ones scale font and placement with the size.
#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

#include "shell/icon_layout.h"

namespace nembra {

// "arial" at 7 points on a 96 dots-per-inch screen: 9 pixels, whatever the
// display's own resolution, in the 16 pixel picture; iconFontPixelSize in a
// picture of another size. Liberation Sans stands in for Arial on Linux.
QFont trayIconFont(int size = kIconSize);

// The text box the placement rule works from: advance width and line height.
QSize textIconExtent(const QString& text, int size = kIconSize);

QImage renderTextIcon(const QString& text, int size = kIconSize);

// The 16 pixel picture and the larger ones, smallest first.
QList<QImage> renderTextIconSizes(const QString& text);

}  // namespace nembra
