/*
 * Builds a QCoreApplication, which needs no display, for a station without one.
 */
#include "app/headless_desktop.h"

#include <QCoreApplication>

namespace nembra {

std::unique_ptr<QCoreApplication> HeadlessDesktop::createApplication(int& argc, char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace nembra
