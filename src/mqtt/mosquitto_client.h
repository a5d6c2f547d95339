// One libmosquitto client, used from one thread only (the network thread):
// its own poll loop calls read, write and misc, so the library never runs a
// thread or a blocking call of its own. Connecting is asynchronous; TLS
// verifies the broker's certificate and host name. It speaks MQTT 5 and
// asks the broker for packets of kMaxIncomingPacket bytes at most (the
// library itself takes any size); a broker of 3.1.1 only gets 3.1.1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mqtt/broker_settings.h"
#include "mqtt/station_view.h"

struct mosquitto;

namespace nembra {

// Called from inside read(), write() and misc().
class ClientEvents {
public:
    virtual ~ClientEvents() = default;
    virtual void onConnack(int code) = 0;            // 0: accepted
    virtual void onConnectionEnded(int reason) = 0;  // a result code
    virtual void onMessage(std::string_view topic, std::string_view payload, bool retained) = 0;
    virtual void onPublished(int messageId) = 0;  // the broker acknowledged it (QoS 1)
    // An error the library logged (OpenSSL's reason for a refused certificate, say).
    virtual void onErrorLog(std::string_view text) = 0;
};

struct ClientOptions {
    std::string clientId;
    MqttSettings settings;
    MqttMessage will;  // published by the broker when the connection dies
    int keepAliveSeconds = 60;
};

// The largest packet the station takes. It subscribes to its commands ("ON"
// or "OFF") and Home Assistant's status ("online"): a few bytes each. A v5
// broker drops larger messages for this client, silently.
inline constexpr std::uint32_t kMaxIncomingPacket = 64 * 1024;

// A result code of the library, or the reason code (128 and up) of a
// broker's DISCONNECT, as text. `errnoValue` is errno right after the call
// that gave the code: MOSQ_ERR_ERRNO with errno 0 means that the connection
// just ended.
std::string resultText(int code, int errnoValue);
// A CONNACK's code as text: 3.1.1's return codes, or MQTT 5's reason codes.
std::string connackText(int code);
// True when a CONNACK refuses the protocol version (a 3.1.1 broker's answer
// to an MQTT 5 CONNECT).
bool refusesProtocolVersion(int connackCode);

class MosquittoClient {
public:
    // Throws Error when the library refuses the options (an unreadable CA
    // file, say).
    MosquittoClient(const ClientOptions& options, ClientEvents& events);
    ~MosquittoClient();
    MosquittoClient(const MosquittoClient&) = delete;
    MosquittoClient& operator=(const MosquittoClient&) = delete;

    // Starts a connection (the first, or a new one in place of the old). The
    // results below are libmosquitto's codes; 0 is success.
    int connect();
    // QoS 1, retained. Past the library's limit of unacknowledged messages
    // (20) it waits in the library's queue: `messageId` tells when it is out.
    int publish(const MqttMessage& message, int* messageId = nullptr);
    // QoS 1, not retained: an event, for whoever listens now.
    int publishEvent(const MqttMessage& message);
    int subscribe(const std::string& filter);  // QoS 1
    int disconnect();

    int socket() const;  // -1 while there is none
    bool wantsToWrite() const;
    int read();
    int write();
    int misc();

    // From the next connect() on: MQTT 3.1.1, without the size limit. A
    // result code; called from inside the library's callbacks, so it throws
    // nothing.
    int useVersion311();
    bool speaksVersion5() const { return version5_; }

    // A result code as text; call right after the call that gave it, since
    // some texts come from errno.
    static std::string errorText(int code);

private:
    void configure(const ClientOptions& options);
    void limitIncomingPackets();

    mosquitto* handle_;
    BrokerAddress broker_;
    int keepAlive_;
    bool started_ = false;
    bool version5_ = true;
};

// libmosquitto's process-wide set-up, once.
void initMosquittoLibrary();

}  // namespace nembra
