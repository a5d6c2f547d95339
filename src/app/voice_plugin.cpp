/*
 * Loads a plug-in library just long enough for one call of its "key" export.
 */
#include "app/voice_plugin.h"

#include <QLibrary>
#include <QString>

namespace nembra {

bool callVoicePluginAt(const std::filesystem::path& path, std::int32_t value, std::int32_t mode) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    QLibrary library(QString::fromStdString(path.string()));
    if (!library.load()) return false;
    const auto key = reinterpret_cast<VoicePluginKey>(library.resolve("key"));
    if (key) key(value, mode);
    library.unload();
    // True only when "key" resolved and was called; the library is unloaded either way.
    return key != nullptr;
}

}  // namespace nembra
