/*
 * Keeps the latest values the station reports, under liveLock_, and answers the port's requests.
 * /metrics is built from a copy of those values, the two sources and the attached part's families.
 * Every other path goes to the attached part under partLock_. Before the part arrives such a path
 * gets a 503 while a part is awaited, or a 404 otherwise.
 */
#include "http/station_site.h"

#include <exception>
#include <variant>

#include "http/answer.h"
#include "http/request.h"

namespace nembra {

void StationSite::onReading(std::int32_t celsius) {
    std::lock_guard guard(liveLock_);
    live_.curTemp = celsius;
    live_.readingSeen = true;
}

void StationSite::onDeviceStatus(const DeviceStatus& status) {
    std::lock_guard guard(liveLock_);
    live_.sensorPresent = status.sensorPresent;
    live_.modulePresent = status.modulePresent;
    // The last report of an unplugged thermometer is no reading.
    if (!status.sensorPresent) live_.readingSeen = false;
}

// The temperature comes from the reports only: the station's curTemp is
// also set to 0 when any device is removed.
void StationSite::onRefresh(const Readings&, const ChannelState& channels) {
    // Only the channel state is kept; the readings are dropped.
    std::lock_guard guard(liveLock_);
    live_.channels = channels;
}

void StationSite::onSensors(const SensorList& sensors) {
    std::lock_guard guard(liveLock_);
    live_.sensors = sensors;
}

void StationSite::attach(SitePart* part) {
    std::lock_guard guard(partLock_);
    part_ = part;
    // Clearing the flag means attaching null turns the 503 into a 404. Taking partLock_ blocks
    // while a request holds it in part_->answer.
    partAwaited_ = false;
}

void StationSite::awaitPart() {
    std::lock_guard guard(partLock_);
    partAwaited_ = true;
}

std::string StationSite::answer(std::string_view request) {
    const auto line = readRequestLine(request);
    if (const auto* refused = std::get_if<RefusedRequest>(&line))
        return errorAnswer(refused->status, refused->reason, request.starts_with("HEAD "));
    const auto& asked = std::get<RequestLine>(line);
    if (asked.path == "/metrics") {
        const auto given = queryParameters(asked.query);
        if (const auto* refused = std::get_if<RefusedRequest>(&given))
            return errorAnswer(refused->status, refused->reason, asked.headOnly);
        // /metrics takes no parameters; the first one given is named in the 400. Bad encoding is
        // refused before this check.
        if (const auto& list = std::get<QueryParameters>(given); !list.empty())
            return errorAnswer(400, "unknown parameter " + list.front().first, asked.headOnly);
        return metricsAnswer(asked.headOnly);
    }
    // Held across part_->answer so that attach waits for the answer to finish.
    std::lock_guard guard(partLock_);
    if (partAwaited_) return errorAnswer(503, "the station is starting", asked.headOnly);
    if (!part_) return errorAnswer(404, "no such page", asked.headOnly);
    return part_->answer(request);
}

std::string StationSite::metricsAnswer(bool headOnly) {
    StationMetrics live;
    {
        std::lock_guard guard(liveLock_);
        // The copy lets formatting and the sources run without holding up the observers.
        live = live_;
    }
    std::string text = stationMetricsText(live, publishing_(), alerts_ ? alerts_() : std::vector<AlertCounts>{});
    try {
        std::lock_guard guard(partLock_);
        // The part's families follow the station's. A std::exception thrown by the part becomes a
        // 500 with its message.
        if (part_) text += part_->metricsText();
    } catch (const std::exception& e) {
        return errorAnswer(500, e.what(), headOnly);
    }
    return httpAnswer(200, kMetricsContentType, text, headOnly);
}

}  // namespace nembra
