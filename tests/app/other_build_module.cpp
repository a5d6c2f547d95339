// A module as another build of the station would make it: the interface and
// program version it states are not this build's. MODULE_NAME and
// MODULE_INTERFACE come from the build.
#include "core/module_header.h"

namespace {

constexpr nembra::ModuleHeader kHeader{MODULE_INTERFACE, MODULE_VERSION, MODULE_NAME};

}  // namespace

extern "C" __attribute__((visibility("default"))) const nembra::ModuleHeader* nembra_module() { return &kHeader; }
