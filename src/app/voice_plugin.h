// The voice plug-in: the library "vx_<name>" beside the executable, loaded for
// one call of its export "key" and unloaded again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/settings_file.h"

namespace nembra {

// The plug-in's entry point: the value (the temperature) and the mode.
using VoicePluginKey = void (*)(std::int32_t value, std::int32_t mode);

// Loads the library at path, calls its export "key" with (value, mode) on
// this thread and unloads it. A missing or unloadable file, or a library
// without "key", does nothing. Returns whether "key" was called.
bool callVoicePluginAt(const std::filesystem::path& path, std::int32_t value, std::int32_t mode);

// The same for the plug-in of the given name in the executable's folder
// ("tem": vx_tem.so).
inline bool callVoicePlugin(const AppPaths& paths, std::int32_t value, std::int32_t mode, const std::string& name) {
    return callVoicePluginAt(paths.pluginPath(name), value, mode);
}

}  // namespace nembra
