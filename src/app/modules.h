// The optional parts of the station as run-time modules beside the
// executable: the desktop shell and publishing. Each is opened with every
// symbol resolved at once (a module with a missing symbol fails here, not at
// its first call) and stays loaded until the process ends: Qt's and libcurl's
// libraries keep process-wide state that must not vanish under them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace nembra {

class DesktopShell;
class Publisher;
class StationState;

// The address of `symbol` in the module at `path`. Throws FileError naming
// the file and the loader's reason.
void* moduleSymbol(const std::filesystem::path& path, const char* symbol);

// The desktop shell from nembra-desktop.so in `folder`; null, after one line
// on standard error, when it cannot be loaded (the station then runs headless).
std::unique_ptr<DesktopShell> loadDesktopShell(const std::filesystem::path& folder);

// Publishing from nembra-publish.so beside the executable. Throws FileError
// when the module cannot be loaded.
std::unique_ptr<Publisher> loadPublisher(const StationState& state);

}  // namespace nembra
