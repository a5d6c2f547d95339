// What every run-time module of the station (nembra-*.so) says about itself
// before the station uses anything else in it. A module exports exactly one
// symbol, `nembra_module`, a function returning its header; the header is
// the first member of the module's own entry table (see publish/publisher.h,
// shell/desktop_shell.h, mqtt/home_automation.h, history/history_service.h).
//
// A module and the executable each carry their own copy of core's code and
// hand each other objects across the boundary, which is sound only while
// both come from one build. The loader therefore refuses a module whose
// interface or program version differs from its own.
#pragma once

#include <cstdint>

namespace nembra {

// Raised by hand whenever anything that crosses a module boundary changes:
// an entry table, an interface class, or a core type handed over.
inline constexpr std::uint32_t kModuleInterfaceVersion = 4;

struct ModuleHeader {
    std::uint32_t interfaceVersion;
    const char* programVersion;  // NEMBRA_VERSION of the build
    const char* name;            // "publish", "desktop", "mqtt", "history"
};

// The one export of every module.
using ModuleEntryPoint = const ModuleHeader* (*)();
inline constexpr const char* kModuleEntrySymbol = "nembra_module";

}  // namespace nembra

// The header a module of this build states (NEMBRA_VERSION comes from the
// build of the module and of the station).
#define NEMBRA_MODULE_HEADER(name) \
    ::nembra::ModuleHeader { ::nembra::kModuleInterfaceVersion, NEMBRA_VERSION, name }

// Defines the entry point of a module: `table` is a constant of the module's
// entry-table type, whose first member is its ModuleHeader.
#define NEMBRA_MODULE_ENTRY(table)                                                                    \
    extern "C" __attribute__((visibility("default"))) const ::nembra::ModuleHeader* nembra_module() { \
        return &(table).header;                                                                       \
    }
