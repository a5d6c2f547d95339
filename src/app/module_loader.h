// The station's run-time modules: which exist, when each is loaded and what
// it means when one cannot be. Every module comes from the program's own
// folder (never from the folder of the station's files, which a service or a
// user's state folder may put elsewhere), is opened with every symbol
// resolved at once (a module with a missing symbol fails here, not at its
// first call), must state this build's interface (core/module_header.h), and
// stays loaded until the process ends: Qt's and libcurl's libraries keep
// process-wide state that must not vanish under them.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "core/module_header.h"

namespace nembra {

enum class ModuleId { desktop, publish, mqtt, history, alerts };

// What the station does when a module cannot be loaded.
enum class WhenUnavailable {
    runWithout,  // one line on standard error; the station goes on without the part
    stop,        // the start-up fails: the user asked for the part and it cannot run
};

struct ModuleRow {
    ModuleId id;
    const char* name;  // as the module's header states it
    const char* file;
    const char* loadedWhen;
    const char* without;  // the start of the line that says the station goes on without it
    WhenUnavailable whenUnavailable;
};

inline constexpr std::array<ModuleRow, 5> kModules{{
    {ModuleId::desktop, "desktop", "nembra-desktop.so", "a display is present, before the application object",
     "running without the desktop", WhenUnavailable::runWithout},
    {ModuleId::publish, "publish", "nembra-publish.so", "posting or uploading is switched on", "",
     WhenUnavailable::stop},
    {ModuleId::mqtt, "mqtt", "nembra-mqtt.so", "MQTT is 1", "running without home automation",
     WhenUnavailable::runWithout},
    {ModuleId::history, "history", "nembra-history.so", "History is not 0", "running without the history",
     WhenUnavailable::runWithout},
    {ModuleId::alerts, "alerts", "nembra-alerts.so", "an Alert_ channel's address is set", "running without alerts",
     WhenUnavailable::runWithout},
}};

const ModuleRow& moduleRow(ModuleId id);

// Opens the module `id` in `programFolder` and checks its header: name,
// interface and program version. Throws FileError naming the file and the
// reason; a module of another build is refused naming both versions.
const ModuleHeader& loadModuleHeader(const std::filesystem::path& programFolder, ModuleId id);

// The module's entry table, or null after one line on standard error when
// the row says the station runs without it. Throws FileError otherwise.
template <class EntryTable>
const EntryTable* loadModule(const std::filesystem::path& programFolder, ModuleId id);

// The one line for a module the station goes on without.
void tellRunningWithout(ModuleId id, const std::string& reason);

template <class EntryTable>
const EntryTable* loadModule(const std::filesystem::path& programFolder, ModuleId id) {
    static_assert(offsetof(EntryTable, header) == 0, "an entry table starts with its header");
    try {
        return reinterpret_cast<const EntryTable*>(&loadModuleHeader(programFolder, id));
    } catch (const std::exception& e) {
        if (moduleRow(id).whenUnavailable == WhenUnavailable::stop) throw;
        tellRunningWithout(id, e.what());
        return nullptr;
    }
}

}  // namespace nembra
