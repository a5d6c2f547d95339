#include "mqtt/station_view.h"

#include "core/cp1251.h"
#include "weather/forecast.h"

namespace nembra {

std::vector<MqttMessage> stateMessages(const Topics& topics, const StationView& view) {
    std::vector<MqttMessage> messages{
        {topics.temperature(), std::to_string(view.temperature)},
        {topics.sensorStatus(), cp1251ToUtf8(view.sensorStatus)},
        {topics.moduleStatus(), cp1251ToUtf8(view.moduleStatus)},
        {topics.forecast(), cp1251ToUtf8(frostForecast(view.t13, view.t21))},
    };
    for (int channel = 0; channel < kSwitchChannels; ++channel) {
        messages.push_back({topics.switchState({SwitchKind::Output, channel}), switchText(view.outputs[channel] > 0)});
        messages.push_back({topics.switchState({SwitchKind::Hold, channel}), switchText(view.holds[channel] != 0)});
    }
    return messages;
}

std::vector<MqttMessage> SentStates::due(const std::vector<MqttMessage>& wanted, Clock::time_point now) {
    std::vector<MqttMessage> out;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const MqttMessage& m = wanted[i];
        auto [it, inserted] = sent_.try_emplace(m.topic, m.payload);
        const bool changed = inserted || it->second != m.payload;
        const bool refreshed = i == 0 && now >= refreshDue_;
        if (!changed && !refreshed) continue;
        it->second = m.payload;
        out.push_back(m);
        if (i == 0) refreshDue_ = now + refresh_;
    }
    return out;
}

}  // namespace nembra
