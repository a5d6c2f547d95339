// shell_icon_dump TEXT: writes the 16 by 16 tray icon picture of TEXT (UTF-8)
// as 768 bytes of RGB to standard output. Runs on the offscreen platform.
#include <QGuiApplication>
#include <cstdio>

#include "shell/text_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_icon_dump TEXT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage icon = nembra::renderTextIcon(QString::fromUtf8(argv[1])).convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < icon.height(); ++y) std::fwrite(icon.constScanLine(y), 3, std::size_t(icon.width()), stdout);
    return 0;
}
