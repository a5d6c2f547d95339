/*
 * Merges the upload targets the station reported with the successes stored in history.db, then
 * renders them as one HTML table. uploadRows() keeps the reported order and then appends stored
 * targets not yet listed, in the stored vector's order. uploadsSection() escapes each title and
 * formats each success with localStamp().
 */
#include "history/uploads_section.h"

#include <algorithm>

#include "history/markup.h"

namespace nembra {

namespace {

// Finds the first stored entry with this name, or returns null.
const StoredUpload* storedOf(const std::vector<StoredUpload>& stored, const std::string& name) {
    const auto found =
        std::find_if(stored.begin(), stored.end(), [&](const StoredUpload& upload) { return upload.name == name; });
    return found == stored.end() ? nullptr : &*found;
}

}  // namespace

std::vector<UploadStatus> uploadRows(const std::vector<UploadStatus>& told, const std::vector<StoredUpload>& stored) {
    std::vector<UploadStatus> rows;
    for (const UploadStatus& target : told) {
        const StoredUpload* kept = storedOf(stored, target.name);
        // A target that is off and was never stored has nothing to show, so it gets no row.
        if (!target.on && !kept) continue;
        UploadStatus row = target;
        // The later success wins: a stored 1000 against a told 900 shows 1000, and with no told
        // success the stored one is used.
        if (kept && (!row.lastSuccess || *row.lastSuccess < kept->lastSuccess)) row.lastSuccess = kept->lastSuccess;
        // A target that is off is never marked as failing, even if its last attempt failed.
        row.lastFailed = target.on && target.lastFailed;
        rows.push_back(std::move(row));
    }
    for (const StoredUpload& kept : stored) {
        const bool listed =
            std::any_of(rows.begin(), rows.end(), [&](const UploadStatus& row) { return row.name == kept.name; });
        // Only stored names that are absent from `told` reach this point, since every stored
        // target that was told already has a row. They are listed as off and not failing, with
        // their stored title.
        if (!listed) rows.push_back({kept.name, kept.title, false, kept.lastSuccess, false});
    }
    return rows;
}

std::string uploadsSection(const std::vector<UploadStatus>& rows) {
    if (rows.empty()) return {};
    std::string out =
        "<section><h2>Отправка данных</h2><div class=\"scroll\"><table><tr><th>Куда</th><th>Последняя удачная "
        "отправка</th><th></th></tr>";
    for (const UploadStatus& row : rows) {
        out += "<tr><td>" + escapeHtml(row.title) + "</td><td>" +
               (row.lastSuccess ? localStamp(*row.lastSuccess) : std::string("ещё не было")) + "</td><td>" +
               (row.lastFailed ? "<b>ошибка</b>" : "") + "</td></tr>";
    }
    return out + "</table></div></section>";
}

}  // namespace nembra
