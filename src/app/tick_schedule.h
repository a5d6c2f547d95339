// The tick's counters: a display refresh on every 11th call and publishing
// on every 301st, counted in calls, not in time.
#pragma once

namespace nembra {

class TickSchedule {
public:
    struct Due {
        bool refresh = false;
        bool publish = false;
    };

    Due advance() {
        Due due;
        if (++displayCount_ > 10) {
            displayCount_ = 0;
            due.refresh = true;
        }
        if (++publishCount_ > 300) {
            publishCount_ = 0;
            due.publish = true;
        }
        return due;
    }

private:
    int displayCount_ = 0;
    int publishCount_ = 0;
};

}  // namespace nembra
