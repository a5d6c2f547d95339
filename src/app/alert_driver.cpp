/*
 * Moves the engine's work onto the driver's own thread. Each observer call captures its input and
 * the clock's time, then queues the engine step. deliver passes the outcome to the observers and
 * the balloon.
 */
#include "app/alert_driver.h"

#include "core/journal.h"

namespace nembra {

AlertDriver::AlertDriver(const StationState& state, StationObserver& tell, Balloon balloon)
    : clock_(state.clock),
      tell_(tell),
      balloon_(std::move(balloon)),
      engine_(state.settings(), journalLine),
      told_(engine_.outlook()) {}

void AlertDriver::onSensors(const SensorList& sensors) {
    const std::int64_t utc = clock_.utcSeconds();
    QMetaObject::invokeMethod(
        this, [this, sensors, utc] { deliver(engine_.onSensors(sensors, utc)); }, Qt::QueuedConnection);
}

void AlertDriver::onRefresh(const Readings& readings, const ChannelState&) {
    const LocalTime now = clock_.now();
    const std::int64_t utc = clock_.utcSeconds();
    QMetaObject::invokeMethod(
        this,
        [this, readings, now, utc] {
            refitOnceADay(now);
            deliver(engine_.onRefresh(now, utc, readings));
        },
        Qt::QueuedConnection);
}

void AlertDriver::refitOnceADay(const LocalTime& now) {
    // 17 December 2026 gives 20261217. fittedDate_ starts at 0, so the first refresh fits.
    const int date = now.year * 10000 + now.month * 100 + now.day;
    if (!fits_ || date == fittedDate_) return;
    fittedDate_ = date;
    engine_.setFit(fits_(engine_.frostMinute()));
}

void AlertDriver::deliver(std::vector<Alert> alerts) {
    if (engine_.outlook() != told_) {
        told_ = engine_.outlook();
        tell_.onFrostOutlook(told_);
    }
    for (const Alert& alert : alerts) {
        tell_.onAlert(alert);
        if (balloon_) balloon_(alert);
    }
}

}  // namespace nembra
