// The entry point of the publishing module (nembra-publish.so): a target for
// each row of the table that the settings switch on.
#include "core/station_state.h"
#include "publish/table_publisher.h"
#include "publish/targets/targets_table.h"

namespace {

nembra::Publisher* createPublisher(const nembra::StationState& state) {
    using namespace nembra;
    const SettingsList settings = state.settings();
    std::vector<PublishSlot> slots;
    for (const UploadTargetRow& row : kUploadTargets)
        slots.push_back({std::string(row.name), switchedOn(settings, row.switchKey) ? row.make(state) : nullptr});
    return new TablePublisher(std::move(slots));
}

constexpr nembra::PublishModule kModule{NEMBRA_MODULE_HEADER("publish"), createPublisher};

}  // namespace

NEMBRA_MODULE_ENTRY(kModule)
