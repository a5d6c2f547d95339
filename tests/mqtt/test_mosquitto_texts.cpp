/*
 * Checks the sentences the MQTT client makes from mosquitto codes. resultText takes the code a
 * connection ended with and the errno captured then, and must never produce "Success". connackText
 * names why a broker refused a connection, for both the MQTT 3.1.1 CONNACK codes and the MQTT 5
 * reason codes. refusesProtocolVersion tells which of those refusals are about the protocol
 * version.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include "mqtt/mosquitto_client.h"

namespace nembra {
namespace {

using ::testing::HasSubstr;

TEST(MqttTexts, AnEndedConnectionSaysWhatHappenedNeverSuccess) {
    struct Case {
        int code;
        int errnoValue;
        const char* says;
    };
    // With errno 0 the system text would read "Success", so a fixed sentence takes its place; a
    // nonzero errno gives the system's own text. MOSQ_ERR_SUCCESS here means the broker ended the
    // connection. For an MQTT 5 reason code the errno is ignored, as the EPIPE case shows.
    const Case cases[] = {
        {MOSQ_ERR_ERRNO, 0, "the connection ended"},  // the library's "Success"
        {MOSQ_ERR_ERRNO, ECONNRESET, "Connection reset by peer"},
        {MOSQ_ERR_KEEPALIVE, 0, "the broker stopped answering"},
        {MOSQ_ERR_CONN_LOST, 0, "The connection was lost."},
        {MOSQ_ERR_SUCCESS, 0, "the broker closed the connection"},  // its DISCONNECT, "normal disconnection"
        {MQTT_RC_SESSION_TAKEN_OVER, 0, "Session taken over"},      // a clone with the same id
        {MQTT_RC_SERVER_SHUTTING_DOWN, 0, "Server shutting down"},
        {MQTT_RC_PACKET_TOO_LARGE, EPIPE, "Packet too large"},  // a reason code is no errno
    };
    for (const Case& c : cases) {
        const std::string text = resultText(c.code, c.errnoValue);
        EXPECT_EQ(text, c.says) << c.code << " " << c.errnoValue;
        // Holds for every case, whatever the expected text.
        EXPECT_THAT(text, ::testing::Not(HasSubstr("Success"))) << c.code;
    }
}

TEST(MqttTexts, RefusalsOfBothVersionsAreNamedAndOnlyVersionRefusalsFallBack) {
    struct Case {
        int code;
        const char* names;
        bool versionRefused;
    };
    // The 3.1.1 and MQTT 5 codes for the same refusal sit side by side; of them only the two
    // protocol-version refusals make refusesProtocolVersion true.
    const Case cases[] = {
        {CONNACK_REFUSED_PROTOCOL_VERSION, "protocol version", true},      // 3.1.1
        {MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION, "protocol version", true},  // 5
        {CONNACK_REFUSED_BAD_USERNAME_PASSWORD, "user name or password", false},
        {MQTT_RC_BAD_USERNAME_OR_PASSWORD, "user name or password", false},
        {MQTT_RC_NOT_AUTHORIZED, "not authorized", false},
        {CONNACK_REFUSED_NOT_AUTHORIZED, "not authorised", false},
        {MQTT_RC_SERVER_UNAVAILABLE, "unavailable", false},
    };
    for (const Case& c : cases) {
        std::string text = connackText(c.code);  // the library writes some in title case
        // Lower-casing makes the library's title case irrelevant to the match; passing unsigned
        // char keeps std::tolower away from negative values.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_THAT(text, HasSubstr(c.names)) << c.code;
        EXPECT_EQ(refusesProtocolVersion(c.code), c.versionRefused) << c.code;
    }
}

}  // namespace
}  // namespace nembra
