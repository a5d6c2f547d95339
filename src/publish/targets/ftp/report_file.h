// The report file zpt.txt, rewritten before every upload.
#pragma once

#include <filesystem>
#include <string>

#include "core/clock.h"
#include "core/readings.h"

namespace nembra {

// Rewrites the file with reportText() at the clock's time: a new file,
// flushed and renamed over the old one, which keeps its mode (0644 for a
// new file). Throws FileError.
void writeReportFile(const std::filesystem::path& path, const std::string& firstLine, const Readings& r,
                     const Clock& clock);

}  // namespace nembra
