/*
 * Finds a module's row in kModules, opens its file in the program folder with every symbol
 * resolved, calls its entry point and accepts the returned header only when interface version,
 * program version and name all match this build. Every failure becomes a FileError carrying the
 * path and reason; tellRunningWithout writes the row's without text and the reason as one journal
 * line.
 */
#include "app/module_loader.h"

#include <dlfcn.h>

#include <cstring>

#include "core/errors.h"
#include "core/journal.h"

namespace nembra {

namespace {

// Renders as "interface N of nembra V", with "?" when the header carries no program version.
std::string versionText(const ModuleHeader& header) {
    return "interface " + std::to_string(header.interfaceVersion) + " of nembra " +
           (header.programVersion ? header.programVersion : "?");
}

void checkHeader(const std::filesystem::path& path, const ModuleRow& row, const ModuleHeader* header) {
    if (!header) throw FileError("the module " + path.string() + " states no header");
    const ModuleHeader ours = NEMBRA_MODULE_HEADER(row.name);
    // A null program version never counts as the same build, which also keeps strcmp from seeing
    // null.
    const bool sameBuild = header->interfaceVersion == ours.interfaceVersion && header->programVersion &&
                           std::strcmp(header->programVersion, ours.programVersion) == 0;
    if (!sameBuild)
        throw FileError("refused the module " + path.string() + ": it speaks " + versionText(*header) +
                        ", this station " + versionText(ours));
    // Checked after the versions, so a module of another build is reported by its versions even
    // when its name differs too.
    if (!header->name || std::strcmp(header->name, row.name) != 0)
        throw FileError("the module " + path.string() + " is not the " + row.name + " module");
}

}  // namespace

const ModuleRow& moduleRow(ModuleId id) {
    for (const ModuleRow& row : kModules)
        if (row.id == id) return row;
    // Reached only for an id with no row in kModules.
    throw Error("no such module");
}

const ModuleHeader& loadModuleHeader(const std::filesystem::path& programFolder, ModuleId id) {
    const ModuleRow& row = moduleRow(id);
    const std::filesystem::path path = programFolder / row.file;
    // A build or a package may leave a module out (NEMBRA_HISTORY=OFF, say):
    // that is said plainly, not as the loader's "cannot open".
    if (!std::filesystem::exists(path)) throw FileError(path.string() + " is not installed");
    // Never closed: see module_loader.h.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw FileError("cannot load the module " + path.string() + ": " + ::dlerror());
    auto entry = reinterpret_cast<ModuleEntryPoint>(::dlsym(module, kModuleEntrySymbol));
    if (!entry) throw FileError("the module " + path.string() + " has no " + kModuleEntrySymbol);
    const ModuleHeader* header = entry();
    checkHeader(path, row, header);
    return *header;
}

void tellRunningWithout(ModuleId id, const std::string& reason) {
    journalLine(std::string(moduleRow(id).without) + ": " + reason);
}

}  // namespace nembra
