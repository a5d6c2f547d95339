#include "app/run_station.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <cstdlib>
#include <memory>

#include "app/fatal_error.h"
#include "app/headless_desktop.h"
#include "app/module_loader.h"
#include "app/service_hint.h"
#include "app/service_notify.h"
#include "app/station.h"
#include "app/unix_signals.h"
#include "core/cp1251.h"
#include "core/journal.h"
#include "core/setting_keys.h"
#include "core/settings_file.h"
#include "http/listen_address.h"
#include "shell/desktop_shell.h"

namespace nembra {

bool hasDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

namespace {

// Two page servers of up to 256 connections each, the devices and the
// publishing need more descriptors than a soft limit of 1024 leaves on some
// systems; the hard limit is ours to take.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The desktop module with a display, when it loads; the headless stand-in
// otherwise. Nothing of the desktop is ever loaded without a display.
std::unique_ptr<DesktopShell> chooseDesktop(const std::filesystem::path& programFolder) {
    if (hasDisplay())
        if (const auto* module = loadModule<DesktopModule>(programFolder, ModuleId::desktop))
            return std::unique_ptr<DesktopShell>(module->createDesktopShell());
    return std::make_unique<HeadlessDesktop>();
}

// The two pages' ports as the station tried them, for the line about the
// system service; the defaults when settings.ini cannot be read again (the
// line is a hint, the failure itself has been told already).
PagePorts pagePorts(const AppPaths& paths) {
    auto port = [](const SettingKey& key) { return static_cast<std::uint16_t>(defaultInteger(key)); };
    PagePorts ports{port(keys::thermoPort), port(keys::cameraPort)};
    try {
        const SettingsList settings = loadSettingsFile(paths.settingsPath);
        ports.thermometer = listenPort(settings, keys::thermoPort.name, ports.thermometer, false).value_or(0);
        ports.camera = listenPort(settings, keys::cameraPort.name, ports.camera, false).value_or(0);
    } catch (const std::exception&) {
        ports = {port(keys::thermoPort), port(keys::cameraPort)};
    }
    return ports;
}

int runInApplication(QCoreApplication& app, const AppPaths& paths, DesktopShell& desktop, const StationWiring& wiring) {
    try {
        StationOptions options;
        options.paths = paths;
        options.desktop = &desktop;
        options.hidBackend = wiring.hidBackend;
        options.displayObserver = wiring.displayObserver;
        Station station(std::move(options));
        // Taken before the start, which may wait on the network (the login):
        // a SIGTERM meanwhile cuts the login short and ends the station in
        // order once its loop runs, instead of killing it half-started.
        StopSignals stopSignals([&station] { station.shutdown(); }, &station.stopRequested());
        station.start();
        if (wiring.started) wiring.started(station);
        if (!station.stopRequested()) notifyServiceManager("READY=1");
        return app.exec();
    } catch (const ConstructionFailed& e) {
        // At a desktop login nobody reads standard error: the box is what
        // the user sees. Without a display it shows nothing.
        journalLine("not started: " + cp1251ToUtf8(e.what()));
        std::string box = std::string("not started: ") + e.what();
        // A desktop run while the system service holds the ports: say so,
        // and how to free them.
        if (const auto line = serviceHoldsPortsLine(e.what(), kSystemServiceMarker, pagePorts(paths))) {
            journalLine(*line);
            box += "\n\n" + *line;
        }
        desktop.showErrorBox("nembra", box);
        return 0;
    } catch (...) {
        return fatalError(std::current_exception(), &desktop);
    }
}

}  // namespace

int runStation(int argc, char** argv, const StationWiring& wiring) {
    raiseDescriptorLimit();
    AppPaths paths;
    try {
        paths = AppPaths::ofExecutable();
    } catch (...) {
        return fatalError(std::current_exception(), nullptr);
    }
    // The desktop makes the application object itself, so it comes first.
    std::unique_ptr<DesktopShell> desktop = chooseDesktop(paths.programFolder);
    std::unique_ptr<QCoreApplication> app = desktop->createApplication(argc, argv);
    if (!app) {
        desktop = std::make_unique<HeadlessDesktop>();  // no display to show it on
        app = desktop->createApplication(argc, argv);
    }
    app->setQuitLockEnabled(false);
    const int code = runInApplication(*app, paths, *desktop, wiring);
    desktop.reset();  // its windows go while the application object still exists
    return code;
}

}  // namespace nembra
