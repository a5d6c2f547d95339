#include "app/run_station.h"

int main(int argc, char** argv) {
    return nembra::runStation(argc, argv);
}
