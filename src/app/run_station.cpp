#include "app/run_station.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/cp1251.h"
#include "app/fatal_error.h"
#include "app/station.h"
#include "app/unix_signals.h"

namespace nembra {

bool hasDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int runStation(int argc, char** argv, const StationWiring& wiring) {
    const bool gui = hasDisplay();
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    app->setQuitLockEnabled(false);

    try {
        StationOptions options{AppPaths::ofExecutable(), gui};
        options.hidBackend = wiring.hidBackend;
        options.displayObserver = wiring.displayObserver;
        Station station(std::move(options));
        // Taken before the start, which may wait on the network (the login):
        // a SIGTERM meanwhile ends the station in order once its loop runs,
        // instead of killing it half-started.
        StopSignals stopSignals([&station] { station.shutdown(); });
        station.start();
        if (wiring.started) wiring.started(station);
        return app->exec();
    } catch (const ConstructionFailed& e) {
        std::fprintf(stderr, "nembra: not started: %s\n", cp1251ToUtf8(e.what()).c_str());
        return 0;
    } catch (...) {
        return fatalError(std::current_exception(), gui);
    }
}

}  // namespace nembra
