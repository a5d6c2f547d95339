// The parts beside the station's own, each in a module of its own that is
// loaded only when switched on. One that cannot start says so in one line on
// standard error; the station goes on without it.
#include "app/station.h"

namespace nembra {

void Station::startExtensions() {
    startHomeAutomation();
    startHistory();
    startAlertChannels();
    for (const auto& extension : extensions_) observers_.add(extension.get());
}

}  // namespace nembra
