// The history of the readings and its page (History, on by default).
#include "app/station.h"

namespace nembra {

void Station::startHistory() {}

}  // namespace nembra
