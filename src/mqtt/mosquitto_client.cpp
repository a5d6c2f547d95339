#include "mqtt/mosquitto_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/errors.h"

namespace nembra {

namespace {

ClientEvents& eventsOf(void* userdata) { return *static_cast<ClientEvents*>(userdata); }

void onConnect(mosquitto*, void* userdata, int code) { eventsOf(userdata).onConnack(code); }

void onDisconnect(mosquitto*, void* userdata, int reason) { eventsOf(userdata).onConnectionEnded(reason); }

void onMessage(mosquitto*, void* userdata, const mosquitto_message* m) {
    const std::string_view payload(static_cast<const char*>(m->payload), m->payload ? m->payloadlen : 0);
    eventsOf(userdata).onMessage(m->topic, payload, m->retain);
}

void onPublish(mosquitto*, void* userdata, int messageId) { eventsOf(userdata).onPublished(messageId); }

void onLog(mosquitto*, void* userdata, int level, const char* text) {
    if (level == MOSQ_LOG_ERR) eventsOf(userdata).onErrorLog(text);
}

void check(int code, const char* what) {
    if (code != MOSQ_ERR_SUCCESS) throw NetworkError(std::string("MQTT: ") + what + ": " + mosquitto_strerror(code));
}

// The library keeps CONNECT properties only through
// mosquitto_connect_bind_v5, which connects blocking; but it replaces the
// stored ones with a copy of `properties` (none: nullptr) before it checks
// the keep-alive. A keep-alive of 1 s (its least is 5 s) makes it return
// MOSQ_ERR_INVAL without connecting, the properties kept: every later
// mosquitto_connect_async and mosquitto_reconnect_async sends them.
int storeConnectProperties(mosquitto* handle, const BrokerAddress& broker, const mosquitto_property* properties) {
    constexpr int kRefusedKeepAlive = 1;
    const int code =
        mosquitto_connect_bind_v5(handle, broker.host.c_str(), broker.port, kRefusedKeepAlive, nullptr, properties);
    if (code == MOSQ_ERR_INVAL) return MOSQ_ERR_SUCCESS;  // stored, not connected
    // MOSQ_ERR_SUCCESS would mean the library connected after all.
    return code == MOSQ_ERR_SUCCESS ? MOSQ_ERR_UNKNOWN : code;
}

}  // namespace

std::string resultText(int code, int errnoValue) {
    if (code >= 128) return mosquitto_reason_string(code);  // from a broker's DISCONNECT
    switch (code) {
        case MOSQ_ERR_SUCCESS:  // a DISCONNECT with "normal disconnection": ours never reach here
            return "the broker closed the connection";
        case MOSQ_ERR_KEEPALIVE: return "the broker stopped answering";
        case MOSQ_ERR_ERRNO: return errnoValue == 0 ? "the connection ended" : std::strerror(errnoValue);
        default: return mosquitto_strerror(code);
    }
}

std::string connackText(int code) {
    return code >= 128 ? mosquitto_reason_string(code) : mosquitto_connack_string(code);
}

bool refusesProtocolVersion(int connackCode) {
    return connackCode == CONNACK_REFUSED_PROTOCOL_VERSION || connackCode == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION;
}

void initMosquittoLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

MosquittoClient::MosquittoClient(const ClientOptions& options, ClientEvents& events)
    : handle_(mosquitto_new(options.clientId.c_str(), true, &events)),
      broker_(options.settings.broker),
      keepAlive_(options.keepAliveSeconds) {
    if (!handle_) throw NetworkError(std::string("MQTT: cannot make a client: ") + std::strerror(errno));
    try {
        configure(options);
    } catch (...) {
        mosquitto_destroy(handle_);
        throw;
    }
    mosquitto_connect_callback_set(handle_, onConnect);
    mosquitto_disconnect_callback_set(handle_, onDisconnect);
    mosquitto_message_callback_set(handle_, onMessage);
    mosquitto_publish_callback_set(handle_, onPublish);
    mosquitto_log_callback_set(handle_, onLog);
}

void MosquittoClient::configure(const ClientOptions& options) {
    const MqttSettings& s = options.settings;
    const MqttMessage& will = options.will;
    // Small messages one at a time: none should wait for the previous one's ACK.
    check(mosquitto_int_option(handle_, MOSQ_OPT_TCP_NODELAY, 1), "TCP_NODELAY");
    check(mosquitto_int_option(handle_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5), "MQTT 5");
    limitIncomingPackets();
    check(mosquitto_will_set(handle_, will.topic.c_str(), static_cast<int>(will.payload.size()), will.payload.data(), 1,
                             true),
          "the last will");
    if (!s.login.empty()) check(mosquitto_username_pw_set(handle_, s.login.c_str(), s.password.c_str()), "the login");
    if (!s.caFile.empty()) {
        if (mosquitto_tls_set(handle_, s.caFile.c_str(), nullptr, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS)
            throw FileError("MQTT: cannot use the CA bundle " + s.caFile);
        check(mosquitto_tls_insecure_set(handle_, false), "host name verification");
    }
}

// The library has no limit of its own on what it reads: it takes whatever
// size a packet announces (up to 256 MB). MQTT 5 lets the client tell the
// broker its largest packet in the CONNECT.
void MosquittoClient::limitIncomingPackets() {
    mosquitto_property* properties = nullptr;
    int code = mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, kMaxIncomingPacket);
    if (code == MOSQ_ERR_SUCCESS) code = storeConnectProperties(handle_, broker_, properties);
    mosquitto_property_free_all(&properties);
    if (code != MOSQ_ERR_SUCCESS)
        throw NetworkError(std::string("MQTT: cannot limit the size of incoming messages: ") +
                           mosquitto_strerror(code));
}

int MosquittoClient::useVersion311() {
    // With properties stored, the library refuses to connect with 3.1.1.
    int code = storeConnectProperties(handle_, broker_, nullptr);
    if (code == MOSQ_ERR_SUCCESS) code = mosquitto_int_option(handle_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (code == MOSQ_ERR_SUCCESS) version5_ = false;
    return code;
}

MosquittoClient::~MosquittoClient() { mosquitto_destroy(handle_); }

int MosquittoClient::connect() {
    if (started_) return mosquitto_reconnect_async(handle_);
    started_ = true;
    return mosquitto_connect_async(handle_, broker_.host.c_str(), broker_.port, keepAlive_);
}

int MosquittoClient::publish(const MqttMessage& m, int* messageId) {
    return mosquitto_publish(handle_, messageId, m.topic.c_str(), static_cast<int>(m.payload.size()), m.payload.data(),
                             1, true);
}

int MosquittoClient::publishEvent(const MqttMessage& m) {
    return mosquitto_publish(handle_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()), m.payload.data(), 1,
                             false);
}

int MosquittoClient::subscribe(const std::string& filter) {
    return mosquitto_subscribe(handle_, nullptr, filter.c_str(), 1);
}

int MosquittoClient::disconnect() { return mosquitto_disconnect(handle_); }
int MosquittoClient::socket() const { return mosquitto_socket(handle_); }
bool MosquittoClient::wantsToWrite() const { return mosquitto_want_write(handle_); }
int MosquittoClient::read() { return mosquitto_loop_read(handle_, 1); }
int MosquittoClient::write() { return mosquitto_loop_write(handle_, 1); }
int MosquittoClient::misc() { return mosquitto_loop_misc(handle_); }

std::string MosquittoClient::errorText(int code) { return resultText(code, errno); }

}  // namespace nembra
