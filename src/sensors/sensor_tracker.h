// Which sysfs sensors answer: a sensor is found at its first good read and
// lost after kFailuresToLose failed reads in a row, or at once when it is
// gone; it is found again when it answers. Plain; the poller's thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nembra {

class SensorTracker {
public:
    static constexpr int kFailuresToLose = 3;

    enum class Change { none, found, lost };

    Change answered(const std::string& name);
    Change failed(const std::string& name);
    Change gone(const std::string& name);

    // The sensors found and not lost since.
    std::vector<std::string> present() const;

private:
    struct State {
        bool present = false;
        int failures = 0;
    };
    std::map<std::string, State> sensors_;
};

}  // namespace nembra
