// The list of the upload targets at the end of the history page: each
// target's last success as history.db keeps it (so the list survives a
// restart) and as the station last told it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/upload_status.h"

namespace nembra {

// A target's last success as history.db holds it.
struct StoredUpload {
    std::string name;              // the targets table's
    std::string title;             // as last stored
    std::int64_t lastSuccess = 0;  // UTC seconds

    bool operator==(const StoredUpload&) const = default;
};

// The rows to list: each target that is on now, in the station's order,
// then each other one with a stored success, in the order of their names.
// A success is the later of the stored and the told one; only a target
// that is on can be marked as failing.
std::vector<UploadStatus> uploadRows(const std::vector<UploadStatus>& told, const std::vector<StoredUpload>& stored);

// The section ("Отправка данных") with a row for each, its last success
// in local time; empty when there is no row.
std::string uploadsSection(const std::vector<UploadStatus>& rows);

}  // namespace nembra
