#include "app/run_station.h"
#include "devices/hidapi_backend.h"

int main(int argc, char** argv) {
    return nembra::runStation(argc, argv, nembra::StationWiring{nembra::makeHidapiBackend, {}, {}});
}
