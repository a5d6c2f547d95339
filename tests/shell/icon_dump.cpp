// shell_icon_dump TEXT [SIZE]: writes the SIZE by SIZE (16 unless given) tray
// icon picture of TEXT (UTF-8) as raw RGB to standard output. Runs on the
// offscreen platform.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "shell/text_icon.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: shell_icon_dump TEXT [SIZE]\n");
        return 2;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : nembra::kIconSize;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage icon = nembra::renderTextIcon(QString::fromUtf8(argv[1]), size).convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < icon.height(); ++y) std::fwrite(icon.constScanLine(y), 3, std::size_t(icon.width()), stdout);
    return 0;
}
