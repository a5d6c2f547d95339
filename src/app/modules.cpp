/*
 * Opens a module file with dlopen (RTLD_NOW, RTLD_LOCAL) and looks up one symbol, throwing
 * FileError when either step fails. The desktop loader turns any Error into a journal line and a
 * null shell, so the station runs headless; the publisher loader lets the failure reach its
 * caller.
 */
#include "app/modules.h"

#include <dlfcn.h>

#include "core/errors.h"
#include "core/journal.h"
#include "core/station_state.h"
#include "publish/publisher.h"
#include "shell/desktop_shell.h"

namespace nembra {

void* moduleSymbol(const std::filesystem::path& path, const char* symbol) {
    // Never closed: see modules.h.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw FileError("cannot load the module " + path.string() + ": " + ::dlerror());
    void* address = ::dlsym(module, symbol);
    if (!address) throw FileError("the module " + path.string() + " has no " + symbol);
    return address;
}

std::unique_ptr<DesktopShell> loadDesktopShell(const std::filesystem::path& folder) {
    try {
        auto create =
            reinterpret_cast<CreateDesktopShell>(moduleSymbol(folder / kDesktopModuleFile, kCreateDesktopShellSymbol));
        // The returned pointer owns the created shell, while the module itself is never closed.
        return std::unique_ptr<DesktopShell>(create());
    } catch (const Error& e) {
        journalLine(std::string("running without the desktop: ") + e.what());
        return nullptr;
    }
}

std::unique_ptr<Publisher> loadPublisher(const StationState& state) {
    auto create = reinterpret_cast<CreatePublisher>(
        moduleSymbol(state.paths.programFolder / kPublishModuleFile, kCreatePublisherSymbol));
    return std::unique_ptr<Publisher>(create(state));
}

}  // namespace nembra
