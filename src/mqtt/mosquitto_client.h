// One libmosquitto client, used from one thread only (the network thread):
// its own poll loop calls read, write and misc, so the library never runs a
// thread or a blocking call of its own. Connecting is asynchronous; TLS
// verifies the broker's certificate and host name.
#pragma once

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
    int subscribe(const std::string& filter);  // QoS 1
    int disconnect();

    int socket() const;  // -1 while there is none
    bool wantsToWrite() const;
    int read();
    int write();
    int misc();

    // A result code (or CONNACK code) as text; call right after the call
    // that gave it, since some texts come from errno.
    static std::string errorText(int code);
    static std::string connackText(int code);

private:
    void configure(const ClientOptions& options);

    mosquitto* handle_;
    BrokerAddress broker_;
    int keepAlive_;
    bool started_ = false;
};

// libmosquitto's process-wide set-up, once.
void initMosquittoLibrary();

}  // namespace nembra
