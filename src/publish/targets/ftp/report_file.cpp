#include "publish/targets/ftp/report_file.h"

#include "core/safe_file.h"
#include "weather/report.h"

namespace nembra {

void writeReportFile(const std::filesystem::path& path, const std::string& firstLine, const Readings& r,
                     const Clock& clock) {
    // Replaced, never written through: a link or a FIFO planted at the name
    // is swapped for a plain file, which the FTP upload reads next.
    replaceFile(path, reportText(firstLine, r, longTimeText(clock.now())), 0644, AtTheName::replaceAnything);
}

}  // namespace nembra
