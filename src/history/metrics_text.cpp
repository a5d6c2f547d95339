/*
 * Renders one gauge family for the database size, its header and then one unlabelled sample, to be
 * appended to the /metrics text.
 */
#include "history/metrics_text.h"

#include "http/metrics_text.h"

namespace nembra {

std::string historyMetricsText(std::int64_t databaseBytes) {
    std::string out;
    metricFamily(out, "nembra_history_database_bytes", "gauge", "Size of history.db with its write-ahead log.");
    metricSample(out, "nembra_history_database_bytes", "", databaseBytes);
    return out;
}

}  // namespace nembra
