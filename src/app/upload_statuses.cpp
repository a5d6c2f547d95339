/*
 * Turns publishing's target reports into the statuses the observers hear, one per report in its
 * order, each titled from the targets table.
 */
#include "app/upload_statuses.h"

#include "publish/targets/targets_table.h"

namespace nembra {

namespace {

std::string titleOf(const std::string& name) {
    for (const TargetSwitch& target : kTargetSwitches)
        if (target.name == name) return std::string(target.title);
    // A name the table lacks serves as its own title.
    return name;
}

}  // namespace

std::vector<UploadStatus> uploadStatuses(const std::vector<TargetReport>& reports) {
    std::vector<UploadStatus> statuses;
    statuses.reserve(reports.size());
    for (const TargetReport& report : reports)
        statuses.push_back(
            {report.name, titleOf(report.name), report.on, report.counts.lastSuccess, report.counts.failing});
    return statuses;
}

}  // namespace nembra
