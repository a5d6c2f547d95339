// The picture of the text tray icon: 16 by 16 opaque pixels, the text in
// white "Arial" 7 points on black, placed by iconTextOrigin.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

namespace nembra {

// "arial" at 7 points on a 96 dots-per-inch screen: 9 pixels, whatever the
// display's own resolution. Liberation Sans stands in for Arial on Linux.
QFont trayIconFont();

// The text box the placement rule works from: advance width and line height.
QSize textIconExtent(const QString& text);

QImage renderTextIcon(const QString& text);

}  // namespace nembra
