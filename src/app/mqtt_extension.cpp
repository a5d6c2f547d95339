// Home automation over MQTT (MQTT=1).
#include "app/station.h"

namespace nembra {

void Station::startHomeAutomation() {}

}  // namespace nembra
