/*
 * Builds the state messages for a StationView and the JSON of an alert, and decides which messages
 * need sending. SentStates::due takes a wanted list, such as stateMessages gives, and compares
 * each topic's payload with the one recorded as sent. One topic also goes out again on a timer.
 * forget() empties the record, so the next due() sends the whole list.
 */
#include "mqtt/station_view.h"

#include "core/cp1251.h"
#include "core/hundredths.h"
#include "mqtt/discovery.h"
#include "mqtt/sensor_entities.h"
#include "weather/forecast.h"

namespace nembra {

std::vector<MqttMessage> stateMessages(const Topics& topics, const StationView& view) {
    std::vector<MqttMessage> messages;
    if (view.temperatureKnown()) messages.push_back({topics.temperature(), std::to_string(view.temperature)});
    messages.push_back({topics.temperatureAvailability(), view.temperatureKnown() ? "online" : "offline"});
    messages.push_back({topics.sensorStatus(), cp1251ToUtf8(view.sensorStatus)});
    messages.push_back({topics.moduleStatus(), cp1251ToUtf8(view.moduleStatus)});
    messages.push_back(
        {topics.forecast(), view.forecastKnown ? cp1251ToUtf8(frostForecast(view.t13, view.t21)) : kUnknownForecast});
    for (int channel = 0; channel < kSwitchChannels; ++channel) {
        messages.push_back({topics.switchState({SwitchKind::Output, channel}), switchText(view.outputs[channel] > 0)});
        messages.push_back({topics.switchState({SwitchKind::Hold, channel}), switchText(view.holds[channel] != 0)});
    }
    for (MqttMessage& m : sensorStateMessages(topics, view.sensors)) messages.push_back(std::move(m));
    if (view.outlook) {
        messages.push_back({topics.frostTonight(), switchText(view.outlook->frost)});
        const auto& minimum = view.outlook->predictedCenti;
        messages.push_back({topics.frostMinimum(), minimum ? hundredthsText(*minimum) : kUnknownForecast});
    }
    return messages;
}

MqttMessage alertMessage(const Topics& topics, const Alert& alert) {
    return {topics.alertEvent(),
            "{\"kind\":" + jsonString(alertKindName(alert.kind)) + ",\"sensor\":" + jsonString(alert.sensor) +
                ",\"title\":" + jsonString(alert.title) + ",\"message\":" + jsonString(alert.message) +
                ",\"priority\":" + std::to_string(alert.priority) + ",\"time\":" + std::to_string(alert.utcSeconds) +
                "}"};
}

// With a 60 s refresh: temperature sent at 0 s makes refreshDue_ 60 s. The same value at 30 s is
// skipped, and at 60 s it goes out again, making refreshDue_ 120 s. A changed value at 30 s is
// sent at once and moves the due time to 90 s.
std::vector<MqttMessage> SentStates::due(const std::vector<MqttMessage>& wanted, Clock::time_point now) {
    std::vector<MqttMessage> out;
    bool refreshedWanted = false;
    for (const MqttMessage& m : wanted) {
        const bool refreshable = m.topic == refreshedTopic_;
        refreshedWanted = refreshedWanted || refreshable;
        auto [it, inserted] = sent_.try_emplace(m.topic, m.payload);
        const bool changed = inserted || it->second != m.payload;
        // After forget() refreshDue_ is the clock's epoch, so the refreshed topic counts as due at
        // once.
        if (!changed && !(refreshable && now >= refreshDue_)) continue;
        it->second = m.payload;
        out.push_back(m);
        // Any send of the refreshed topic, changed or not, restarts its interval.
        if (refreshable) refreshDue_ = now + refresh_;
    }
    if (!refreshedWanted) {
        // Nothing to refresh; when it is wanted again it goes out at once,
        // even with the value it had: a reader may have expired it meanwhile.
        sent_.erase(refreshedTopic_);
        // max() makes refreshDue() report that no refresh is pending.
        refreshDue_ = Clock::time_point::max();
    }
    return out;
}

}  // namespace nembra
