// What the history port answers for the station itself: /metrics, whether
// the history is on or off, and a 404 for every path no part has claimed.
// A part (the history) joins with its own paths and its own families, which
// follow the station's in /metrics.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/station_observer.h"
#include "http/metrics_text.h"

namespace nembra {

// A part of the site beside the station's own answers. Both calls come from
// the thread the port is answered on, one at a time.
class SitePart {
public:
    virtual ~SitePart() = default;
    // The whole answer to a request for any path but /metrics.
    virtual std::string answer(std::string_view request) = 0;
    // Its families in /metrics, each with its HELP and TYPE lines.
    virtual std::string metricsText() = 0;
};

// Hears the station like any observer (main thread and tick) and answers on
// the port's thread; what it heard is kept under a lock of its own.
class StationSite final : public StationObserver {
public:
    // Where /metrics gets the publishing rounds: asked on the port's thread
    // at each request.
    using PublishRoundsSource = std::function<std::vector<PublishRounds>()>;
    // The same for the alert channels' counts.
    using AlertCountsSource = std::function<std::vector<AlertCounts>()>;
    explicit StationSite(PublishRoundsSource publishing, AlertCountsSource alerts = {})
        : publishing_(std::move(publishing)), alerts_(std::move(alerts)) {}

    void onReading(std::int32_t celsius) override;
    void onDeviceStatus(const DeviceStatus& status) override;
    void onRefresh(const Readings& readings, const ChannelState& channels) override;
    // Keeps a copy of the list for /metrics.
    void onSensors(const SensorList& sensors) override;

    // The whole answer to one request. Any one thread at a time.
    std::string answer(std::string_view request);

    // The part that answers the other paths; none: they get a 404. Waits for
    // an answer of the former part still being built, so that part may go
    // once this returns.
    void attach(SitePart* part);

    // A part is on its way (the history, loaded late in the start-up, after
    // the port opened): until attach(), the other paths get a 503.
    void awaitPart();

private:
    std::string metricsAnswer(bool headOnly);

    const PublishRoundsSource publishing_;
    const AlertCountsSource alerts_;
    std::mutex liveLock_;  // guards live_
    StationMetrics live_;
    std::mutex partLock_;  // guards part_ and partAwaited_, held while the part answers
    SitePart* part_ = nullptr;
    bool partAwaited_ = false;
};

}  // namespace nembra
