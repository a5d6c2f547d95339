// The report file zpt.txt, rewritten before every upload.
#pragma once

#include <filesystem>
#include <string>

#include "core/clock.h"
#include "core/readings.h"

namespace nembra {

// Rewrites the file with reportText() at the clock's time. Throws FileError.
void writeReportFile(const std::filesystem::path& path, const std::string& firstLine, const Readings& r,
                     const Clock& clock);

}  // namespace nembra
