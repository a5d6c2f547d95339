// Runs the alert engine (weather/alert_engine.h) on the main thread: it
// hears the sensors' list as it changes and the tick's refresh, handed over
// from the tick's thread, and tells every alert, and every change of
// tonight's frost outlook, to the station's observers (the alert channels,
// MQTT) and to the desktop's balloon.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "core/alert.h"
#include "core/station_observer.h"
#include "core/station_state.h"
#include "weather/alert_engine.h"

namespace nembra {

class AlertDriver final : public QObject, public StationObserver {
public:
    using Balloon = std::function<void(const Alert& alert)>;

    // `tell` is called from the event loop, never from inside one of its own
    // calls (the observers' list holds its lock while it calls us).
    AlertDriver(const StationState& state, StationObserver& tell, Balloon balloon);

    // Where the fit of the stored nights comes from (the history), asked
    // once a local day; none: the table decides.
    using Fits = std::function<std::optional<FrostFit>(int eveningMinute)>;
    void setFits(Fits fits) { fits_ = std::move(fits); }

    void onSensors(const SensorList& sensors) override;                               // main thread
    void onRefresh(const Readings& readings, const ChannelState& channels) override;  // the tick's thread

private:
    void deliver(std::vector<Alert> alerts);
    void refitOnceADay(const LocalTime& now);

    const Clock& clock_;
    StationObserver& tell_;
    Balloon balloon_;
    AlertEngine engine_;
    FrostOutlook told_;
    Fits fits_;
    int fittedDate_ = 0;  // yyyymmdd of the last fit
};

}  // namespace nembra
