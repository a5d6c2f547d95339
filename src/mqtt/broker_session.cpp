#include "mqtt/broker_session.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "core/errors.h"
#include "core/journal.h"
#include "core/outputs.h"
#include "core/settings_file.h"

namespace nembra {

namespace {

using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 60;
constexpr auto kAnswerLimit = 10s;     // from the connection to the broker's CONNACK
constexpr auto kMiscInterval = 15s;    // keep-alive checks, well inside the broker's 90 s
constexpr auto kGoodbyeLimit = 300ms;  // for "offline" and DISCONNECT at the stop

// A topic from the broker, fit for one line of standard error.
std::string printable(std::string_view topic) {
    std::string text(topic.substr(0, 120));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

// The socket's own error ("Connection refused"), or empty when it has none
// left (a failed TLS read may have taken it already).
std::string pendingSocketError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    if (fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0)
        return std::strerror(error);
    return {};
}

void writeLine(const std::optional<std::string>& line) {
    if (line) journalLine("MQTT: " + *line);
}

}  // namespace

BrokerSession::BrokerSession(const SessionSetup& setup, BridgeShared& shared)
    : shared_(shared),
      topics_(setup.settings.baseTopic),
      brokerText_(setup.settings.broker.text()),
      clientId_(setup.device.id),
      prefix_(setup.settings.discoveryPrefix),
      statusTopic_(prefix_.empty() ? std::string() : discoveryStatusTopic(prefix_)),
      device_(setup.device),
      configs_(prefix_.empty() ? std::vector<MqttMessage>() : discoveryConfigs(topics_, prefix_, device_)),
      client_({setup.device.id, setup.settings, {topics_.availability(), "offline"}, kKeepAliveSeconds}, *this),
      badCommands_(setup.clock, andMoreSinceLastLine),
      saveFailures_(setup.clock, andMoreSinceLastLine) {}

void BrokerSession::run() {
    while (!shared_.stopping()) {
        const auto now = Clock::now();
        if (phase_ == Phase::Waiting && now >= nextAttempt_) attempt(now);
        waitAndServe(now);
    }
    leave();
}

void BrokerSession::attempt(Clock::time_point now) {
    attemptError_.clear();
    const int code = client_.connect();
    if (code != 0) return giveUp(MosquittoClient::errorText(code));
    phase_ = Phase::Connecting;
    answerDeadline_ = now + kAnswerLimit;
}

int BrokerSession::timeoutMs(Clock::time_point now) const {
    Clock::time_point until = nextAttempt_;
    if (phase_ == Phase::Connecting) until = answerDeadline_;
    if (phase_ == Phase::Connected) until = std::min(sent_.refreshDue(), now + kMiscInterval);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60'000));
}

void BrokerSession::waitAndServe(Clock::time_point now) {
    pollfd fds[2] = {{shared_.wakeDescriptor(), POLLIN, 0}, {-1, 0, 0}};
    if (phase_ != Phase::Waiting && client_.socket() >= 0)
        fds[1] = {client_.socket(), static_cast<short>(POLLIN | (client_.wantsToWrite() ? POLLOUT : 0)), 0};
    ::poll(fds, 2, timeoutMs(now));
    if (fds[0].revents) shared_.clearWake();
    if (fds[1].fd >= 0 && fds[1].revents) serveSocket(fds[1].revents);
    const auto after = Clock::now();
    if (phase_ != Phase::Waiting) {
        const int code = client_.misc();
        if (code != 0 && phase_ != Phase::Waiting) giveUp(MosquittoClient::errorText(code));
    }
    if (phase_ == Phase::Connecting && after >= answerDeadline_)
        giveUp("no answer within " + std::to_string(kAnswerLimit.count()) + " s");
    if (closePending_) {
        // Outside the library's callbacks, so the DISCONNECT goes out (and the socket closes) at once.
        closePending_ = false;
        if (client_.socket() >= 0) client_.disconnect();
    }
    if (phase_ == Phase::Connected) {
        // Subscriptions and publications wait until the library's callbacks
        // have returned: made inside one (before the library counts the
        // connection as up) they may go out twice.
        if (subscribePending_) subscribe();
        if (announcePending_) announce();
        publishView(after);
    }
}

void BrokerSession::subscribe() {
    subscribePending_ = false;
    for (const std::string& filter : topics_.commandFilters()) client_.subscribe(filter);
    if (!statusTopic_.empty()) client_.subscribe(statusTopic_);
}

void BrokerSession::serveSocket(short revents) {
    const bool broken = revents & (POLLERR | POLLHUP);
    // Taken before reading: the library closes the socket on an error.
    const std::string socketError = broken ? pendingSocketError(client_.socket()) : std::string();
    if (revents & (POLLIN | POLLERR | POLLHUP)) {
        const int code = client_.read();
        if (code != 0 && phase_ != Phase::Waiting) giveUp(MosquittoClient::errorText(code));
    }
    if (phase_ != Phase::Waiting && client_.socket() >= 0 && (revents & POLLOUT)) {
        const int code = client_.write();
        if (code != 0 && phase_ != Phase::Waiting) giveUp(MosquittoClient::errorText(code));
    }
    // A connection refused or reset while the TLS handshake waits is seen
    // here only: the library's read reports nothing.
    if (broken && phase_ != Phase::Waiting)
        giveUp(!socketError.empty()         ? socketError
               : phase_ == Phase::Connected ? "the broker closed the connection"
                                            : "the connection closed before the broker answered");
}

void BrokerSession::giveUp(const std::string& reason) {
    const std::string detail = attemptError_.empty() ? reason : reason + " (" + attemptError_ + ")";
    if (phase_ == Phase::Connected && takeovers_.ended(Clock::now())) sayTakeover();
    retryLater(phase_ == Phase::Connected ? "connection to " + brokerText_ + " lost: " + detail
                                          : "cannot connect to " + brokerText_ + ": " + detail);
}

void BrokerSession::retryLater(const std::string& line) {
    const auto now = Clock::now();
    phase_ = Phase::Waiting;
    const std::chrono::seconds usual = backoff_.failed(now);
    nextAttempt_ = now + takeovers_.pause().value_or(usual);
    closePending_ = true;
    report(line);
}

void BrokerSession::report(const std::string& line) { writeLine(reports_.pass(line)); }

// Once a run: what the user of a cloned system image has to change.
void BrokerSession::sayTakeover() const {
    journalLine("MQTT: another client with the same id " + clientId_ + " keeps taking over the connection to " +
                brokerText_ +
                ": most likely a station started from a cloned system image (the same /etc/machine-id and folder). "
                "Set MQTT_topic in settings.ini to a name of this station's own (or give this machine a fresh "
                "/etc/machine-id); until then this station tries again only every few minutes");
}

void BrokerSession::onConnack(int code) {
    if (phase_ != Phase::Connecting) return;
    if (code != 0 && client_.speaksVersion5() && refusesProtocolVersion(code)) return fallBackToVersion311();
    if (code != 0) return retryLater("the broker at " + brokerText_ + " refused the connection: " + connackText(code));
    phase_ = Phase::Connected;
    backoff_.connected(Clock::now());
    takeovers_.connected(Clock::now());
    report("connected to " + brokerText_);
    subscribePending_ = announcePending_ = true;
}

// Once a run, since the client never goes back to MQTT 5: the next attempt
// comes at once, and it is no failure of the broker's.
void BrokerSession::fallBackToVersion311() {
    if (const int code = client_.useVersion311(); code != 0)
        return retryLater("cannot fall back to MQTT 3.1.1: " + MosquittoClient::errorText(code));
    journalLine("MQTT: the broker at " + brokerText_ +
                " speaks only MQTT 3.1.1: connecting with that, and incoming messages cannot be limited in size");
    phase_ = Phase::Waiting;
    nextAttempt_ = Clock::now();
    closePending_ = true;
}

// A takeover by a client with the same id ends the connection the same way
// (reason 142, "Session taken over", from an MQTT 5 broker; a closed socket
// from a 3.1.1 one): giveUp() tells it by the connection's short life.
void BrokerSession::onConnectionEnded(int reason) {
    if (phase_ != Phase::Waiting) giveUp(MosquittoClient::errorText(reason));
}

void BrokerSession::onErrorLog(std::string_view text) {
    if (attemptError_.empty()) attemptError_ = text;
}

void BrokerSession::announce() {
    announcePending_ = false;
    publish({topics_.availability(), "online"});
    for (const MqttMessage& config : configs_) publish(config);
    // The outputs' entities and every state go out again with the next publishView().
    announcedHolds_.reset();
    announcedSensors_.forget();
    frostAnnounced_ = false;
    sent_.forget();
}

void BrokerSession::publishView(Clock::time_point now) {
    const StationView view = shared_.view();
    if (!prefix_.empty()) {
        announceOutputs(view.holds);
        // Before the states, so that a new entity finds its first value.
        for (const MqttMessage& config : announcedSensors_.due(topics_, prefix_, device_, view.sensors))
            publish(config);
        if (view.outlook && !frostAnnounced_) {
            for (const MqttMessage& config : frostConfigs(topics_, prefix_, device_)) publish(config);
            frostAnnounced_ = true;
        }
    }
    for (const MqttMessage& m : sent_.due(stateMessages(topics_, view), now)) publish(m);
    for (const Alert& alert : shared_.takeAlerts()) client_.publishEvent(alertMessage(topics_, alert));
}

// A hold flag changed (the camera page or a command): the output's entity
// changes kind, and the other kind's config is emptied so that each output
// keeps exactly one entity.
void BrokerSession::announceOutputs(const ChannelArray& holds) {
    std::array<bool, kSwitchChannels> held{};
    for (int channel = 0; channel < kSwitchChannels; ++channel) held[channel] = holds[channel] != 0;
    for (int channel = 0; channel < kSwitchChannels; ++channel)
        if (!announcedHolds_ || (*announcedHolds_)[channel] != held[channel])
            for (const MqttMessage& config : outputConfigs(topics_, prefix_, device_, channel, held[channel]))
                publish(config);
    announcedHolds_ = held;
}

void BrokerSession::publish(const MqttMessage& message) {
    // A failure here means the connection is going; its end is handled where it is seen.
    client_.publish(message);
}

void BrokerSession::onMessage(std::string_view topic, std::string_view payload, bool retained) {
    if (!statusTopic_.empty() && topic == statusTopic_) {
        if (payload == "online") announcePending_ = true;  // Home Assistant (re)started
        return;
    }
    // A command kept on the broker is an old one: only live commands switch.
    if (retained) return;
    const std::optional<SwitchTarget> target = topics_.commandTarget(topic);
    if (!target) return complain("ignored a command on " + printable(topic) + ": no such switch");
    const std::optional<bool> on = switchPayload(payload);
    if (!on) return complain("ignored a command on " + printable(topic) + ": the payload is not ON or OFF");
    applyCommand(*target, *on);
}

// The output command for one channel. A failed save still switches (see
// WhenSaveFails) and is reported on standard error.
void BrokerSession::applyCommand(SwitchTarget target, bool on) {
    ChannelState after;
    std::string saveError;
    const bool applied = shared_.withChannels([&](ChannelMatrix& channels) {
        try {
            switchOutputs(
                channels,
                [&](ChannelState& c) {
                    (target.kind == SwitchKind::Output ? c.chanS : c.chanU)[target.channel] = on ? 1 : 0;
                },
                WhenSaveFails::switchAnyway);
        } catch (const FileError& e) {
            saveError = e.what();
        }
        after = channels.snapshot();
    });
    if (!applied) return;
    if (!saveError.empty()) complainAboutSave("cannot save the outputs: " + saveError);
    shared_.updateView([&](StationView& v) {
        v.outputs = after.chanS;
        v.holds = after.chanU;
    });
}

void BrokerSession::complain(const std::string& line) { writeLine(badCommands_.pass(line)); }

void BrokerSession::complainAboutSave(const std::string& line) { writeLine(saveFailures_.pass(line)); }

// "offline" may wait in the library's queue behind messages the broker has
// not acknowledged yet (right after the announcement, say). A DISCONNECT
// sent before it would cancel the last will and leave the station "online"
// for good, so the DISCONNECT goes out only once the broker acknowledged
// "offline". Otherwise the connection just closes, and the will says it.
void BrokerSession::leave() {
    if (phase_ != Phase::Connected) return;
    phase_ = Phase::Waiting;                             // the end of this connection is no news
    const auto deadline = Clock::now() + kGoodbyeLimit;  // a broker that reads nothing gets this long, no more
    int goodbye = 0;
    if (client_.publish({topics_.availability(), "offline"}, &goodbye) != 0 ||
        !serveUntil([&] { return lastAcknowledged_ == goodbye; }, deadline))
        return;
    client_.disconnect();
    serveUntil([&] { return !client_.wantsToWrite(); }, deadline);
}

bool BrokerSession::serveUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done() && client_.socket() >= 0 && Clock::now() < deadline) {
        pollfd fd{client_.socket(), static_cast<short>(POLLIN | (client_.wantsToWrite() ? POLLOUT : 0)), 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) break;
        if ((fd.revents & POLLOUT) && client_.write() != 0) break;
        if ((fd.revents & (POLLIN | POLLERR | POLLHUP)) && client_.read() != 0) break;
    }
    return done();
}

void BrokerSession::onPublished(int messageId) { lastAcknowledged_ = messageId; }

}  // namespace nembra
