/*
 * Rewrites the report file on each call: it is truncated and refilled with reportText at the
 * clock's current time. A failure to open or write it raises FileError.
 */
#include "publish/report_file.h"

#include <fstream>

#include "core/errors.h"
#include "weather/report.h"

namespace nembra {

void writeReportFile(const std::filesystem::path& path, const std::string& firstLine, const Readings& r,
                     const Clock& clock) {
    // The file is opened in binary mode so that reportText's bytes and line ends go out unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw FileError("cannot create " + path.string());
    out << reportText(firstLine, r, longTimeText(clock.now()));
    // Closing flushes the buffer, so write errors that show only at flush are caught by the check
    // that follows.
    out.close();
    if (!out) throw FileError("cannot write " + path.string());
}

}  // namespace nembra
