// The network thread's whole work: connect to the broker (again and again,
// with a growing pause), announce the station, publish what changed in its
// view, apply the commands that arrive, and say goodbye when the station
// goes. Nothing here waits on the network: one poll() on the broker's socket
// and the wake-up descriptor does all the waiting.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/journal.h"
#include "mqtt/bridge_shared.h"
#include "mqtt/discovery.h"
#include "mqtt/mosquitto_client.h"
#include "mqtt/reconnect_backoff.h"
#include "mqtt/sensor_entities.h"
#include "mqtt/takeover_watch.h"

namespace nembra {

struct SessionSetup {
    MqttSettings settings;
    DeviceInfo device;   // device.id is the client id too
    const Clock& clock;  // paces the complaints; must outlive the session's thread
};

class BrokerSession final : private ClientEvents {
public:
    using Clock = std::chrono::steady_clock;

    // Throws Error when the client cannot be set up. `shared` must outlive
    // the session.
    BrokerSession(const SessionSetup& setup, BridgeShared& shared);

    // Until the station stops; then the broker is told "offline".
    void run();

private:
    enum class Phase { Waiting, Connecting, Connected };

    void attempt(Clock::time_point now);
    void waitAndServe(Clock::time_point now);
    void serveSocket(short revents);
    int timeoutMs(Clock::time_point now) const;
    void giveUp(const std::string& reason);
    void retryLater(const std::string& line);
    void fallBackToVersion311();
    void sayTakeover() const;
    void report(const std::string& line);
    void subscribe();
    void announce();
    void publishView(Clock::time_point now);
    void announceOutputs(const ChannelArray& holds);
    void publish(const MqttMessage& message);
    void applyCommand(SwitchTarget target, bool on);
    void complain(const std::string& line);
    void complainAboutSave(const std::string& line);
    void leave();
    // Serves the socket until done() or the deadline; done()'s last answer.
    bool serveUntil(const std::function<bool()>& done, Clock::time_point deadline);

    void onConnack(int code) override;
    void onConnectionEnded(int reason) override;
    void onMessage(std::string_view topic, std::string_view payload, bool retained) override;
    void onErrorLog(std::string_view text) override;
    void onPublished(int messageId) override;

    BridgeShared& shared_;
    const Topics topics_;
    const std::string brokerText_;
    const std::string clientId_;
    const std::string prefix_;       // of discovery; empty: none
    const std::string statusTopic_;  // empty without discovery
    const DeviceInfo device_;
    const std::vector<MqttMessage> configs_;  // the ones that never change
    MosquittoClient client_;

    Phase phase_ = Phase::Waiting;
    Clock::time_point nextAttempt_{};
    Clock::time_point answerDeadline_{};
    ReconnectBackoff backoff_;
    TakeoverWatch takeovers_;
    bool closePending_ = false;  // a connection given up whose socket is still open
    bool subscribePending_ = false;
    bool announcePending_ = false;  // availability, configs and every state go out again
    // Which outputs were held when their entities were announced last; none
    // since the last announcement.
    std::optional<std::array<bool, kSwitchChannels>> announcedHolds_;
    SensorAnnouncements announcedSensors_;
    bool frostAnnounced_ = false;  // the frost entities, once there is an outlook
    std::string attemptError_;     // the library's first error line of this attempt
    LineOnChange reports_;         // one line per change of state, however often it is retried
    int lastAcknowledged_ = 0;     // the id of the message the broker acknowledged last
    SentStates sent_{kTemperatureRefresh, topics_.temperature()};
    LineLimiter badCommands_;
    LineLimiter saveFailures_;
};

}  // namespace nembra
