// The publisher over the rows of the targets table: the targets that are
// switched on, started and then given each round in the table's order. Plain:
// the targets bring their own transport.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "publish/publisher.h"
#include "publish/upload_target.h"

namespace nembra {

// One row of the table: its name, and its target when it is switched on.
struct PublishSlot {
    std::string name;
    std::unique_ptr<UploadTarget> target;  // null: switched off
    bool on = false;                       // set by start(); read after it
};

class TablePublisher final : public Publisher {
public:
    // Where the lines go; by default standard error.
    using Tell = std::function<void(const std::string& line)>;

    explicit TablePublisher(std::vector<PublishSlot> slots, Tell tell = {});
    ~TablePublisher() override;  // stops every target's own work first

    void start(const std::atomic<bool>& cancelled) override;
    bool anyOn() const override;
    void publishRound(std::int32_t temp, const std::atomic<bool>& cancelled) override;
    std::vector<TargetReport> reports() const override;
    void onSensors(const SensorList& sensors) override;

private:
    std::vector<PublishSlot> slots_;
    Tell tell_;
};

}  // namespace nembra
