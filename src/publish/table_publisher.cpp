/*
 * Publishes through a fixed table of slots, each with a name, an optional target and an on flag.
 * start() sets each on flag from its target's start. The round, the sensor updates and stop() then
 * reach only the slots that are on, or, for stop(), those with a target. reports() covers every
 * slot in table order, including those that are off.
 */
#include "publish/table_publisher.h"

#include "core/journal.h"

namespace nembra {

TablePublisher::TablePublisher(std::vector<PublishSlot> slots, Tell tell)
    : slots_(std::move(slots)), tell_(tell ? std::move(tell) : Tell(journalLine)) {}

TablePublisher::~TablePublisher() {
    // Stops every slot with a target, even one that never started, so any worker is joined before
    // the targets are destroyed.
    for (PublishSlot& slot : slots_)
        if (slot.target) slot.target->stop();
}

// The lines come after every start: a start that throws ends the station's
// start-up, and then none is told.
void TablePublisher::start(const std::atomic<bool>& cancelled) {
    for (PublishSlot& slot : slots_)
        if (slot.target) slot.on = slot.target->start(cancelled);
    for (const PublishSlot& slot : slots_)
        if (slot.on) tell_(slot.target->destination() + " " + slot.target->cadence());
}

bool TablePublisher::anyOn() const {
    for (const PublishSlot& slot : slots_)
        if (slot.on) return true;
    return false;
}

void TablePublisher::publishRound(std::int32_t temp, const std::atomic<bool>& cancelled) {
    for (PublishSlot& slot : slots_) {
        if (cancelled) return;
        // Targets that run on their own schedule, such as the weather networks, are passed by in
        // rounds.
        if (!slot.on || !slot.target->followsRounds()) continue;
        // Only a change of health yields a line, so a steady failure is told once.
        if (const auto line = slot.target->round(temp, cancelled)) tell_(*line);
    }
}

std::vector<TargetReport> TablePublisher::reports() const {
    std::vector<TargetReport> reports;
    reports.reserve(slots_.size());
    for (const PublishSlot& slot : slots_)
        reports.push_back({slot.name, slot.on, slot.target ? slot.target->counts() : TargetCounts{}});
    return reports;
}

}  // namespace nembra

namespace nembra {

void TablePublisher::onSensors(const SensorList& sensors) {
    for (PublishSlot& slot : slots_)
        if (slot.on) slot.target->onSensors(sensors);
}

}  // namespace nembra
