#include "mqtt/mosquitto_client.h"

#include <mosquitto.h>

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

}  // namespace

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

int MosquittoClient::subscribe(const std::string& filter) {
    return mosquitto_subscribe(handle_, nullptr, filter.c_str(), 1);
}

int MosquittoClient::disconnect() { return mosquitto_disconnect(handle_); }
int MosquittoClient::socket() const { return mosquitto_socket(handle_); }
bool MosquittoClient::wantsToWrite() const { return mosquitto_want_write(handle_); }
int MosquittoClient::read() { return mosquitto_loop_read(handle_, 1); }
int MosquittoClient::write() { return mosquitto_loop_write(handle_, 1); }
int MosquittoClient::misc() { return mosquitto_loop_misc(handle_); }

std::string MosquittoClient::errorText(int code) {
    if (code == MOSQ_ERR_KEEPALIVE) return "the broker stopped answering";
    return mosquitto_strerror(code);
}

std::string MosquittoClient::connackText(int code) { return mosquitto_connack_string(code); }

}  // namespace nembra
