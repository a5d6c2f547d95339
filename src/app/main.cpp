/*
 * When answerCommandLine yields an answer, prints its out and err texts and exits with its code;
 * otherwise runs the station with the hidapi HID backend and no hooks.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_station.h"
#include "devices/hidapi_backend.h"

int main(int argc, char** argv) {
    if (auto answer = nembra::answerCommandLine(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(answer->out.c_str(), stdout);
        std::fputs(answer->err.c_str(), stderr);
        return answer->exitCode;
    }
    return nembra::runStation(argc, argv, nembra::StationWiring{nembra::makeHidapiBackend, {}, {}});
}
