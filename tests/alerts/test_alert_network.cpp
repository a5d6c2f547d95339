// The libcurl channels against real peers on loopback (tests/fakes/
// fake_alert_peers.py): HTTP and HTTPS with the tests' CA, and an SMTP
// server that requires STARTTLS and a login.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "alerts/alert_dispatcher.h"
#include "alerts/alert_texts.h"
#include "alerts/curl_channels.h"
#include "core/errors.h"
#include "support/fake_peer.h"
#include "support/temp_folder.h"

namespace nembra {
namespace {

using namespace std::chrono_literals;
using test::FakePeer;
using test::TempFolder;
using testing::HasSubstr;
using testing::Not;

const std::string kFrost = "\xD0\x97\xD0\xB0\xD0\xBC\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB7\xD0\xBE\xD0\xBA";

Alert frostAlert() {
    Alert alert;
    alert.kind = AlertKind::frost;
    alert.title = kFrost + " \"tonight\"";
    alert.message = "Minimum -3.2 C\nCover the plants";
    alert.priority = 4;
    alert.tags = {"snowflake"};
    alert.utcSeconds = 1797484563;
    return alert;
}

class AlertNetworkTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        peers_ = new FakePeer("fake_alert_peers.py", {"--serve", folder_->path().string()},
                              {"CA", "HTTP_PORT", "HTTPS_PORT", "SMTP_PORT"});
    }
    static void TearDownTestSuite() {
        delete peers_;
        delete folder_;
    }
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
            if (entry.path().extension() == ".txt") std::filesystem::remove(entry.path());
    }

    static std::string https(const std::string& path) { return "https://localhost:" + (*peers_)["HTTPS_PORT"] + path; }
    static std::string http(const std::string& path) { return "http://127.0.0.1:" + (*peers_)["HTTP_PORT"] + path; }
    static std::string smtp() { return "smtp://localhost:" + (*peers_)["SMTP_PORT"]; }

    // The one record of `kind` ("http", "mail"), waited for.
    static std::string record(const std::string& kind, std::chrono::milliseconds limit = 5s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
                if (entry.path().filename().string().rfind(kind + "-", 0) == 0 && entry.path().extension() == ".txt")
                    return test::readFile(entry.path());
            if (std::chrono::steady_clock::now() > until) return "";
            std::this_thread::sleep_for(10ms);
        }
    }

    static ChannelSettings mailSettings() {
        ChannelSettings s;
        s.mailUrl = smtp();
        s.mailLogin = "station";
        s.mailPass = "s3cret";
        s.mailFrom = "station@example.org";
        s.mailTo = "a@example.org, b@example.org";
        s.ca = (*peers_)["CA"];
        return s;
    }

    static void sendWith(const ChannelSettings& settings) {
        const auto channels = makeCurlChannels(settings);
        ASSERT_EQ(channels.size(), 1u);
        std::atomic<bool> cancelled{false};
        channels.front()->send(frostAlert(), cancelled);
    }

    static inline TempFolder* folder_ = nullptr;
    static inline FakePeer* peers_ = nullptr;
};

TEST_F(AlertNetworkTest, PushOverHttpsCarriesTheHeadersTheTokenAndTheMessage) {
    ChannelSettings s;
    s.ntfyUrl = https("/frost");
    s.ntfyToken = "tk_secret";
    s.ca = (*peers_)["CA"];
    sendWith(s);
    const std::string got = record("http");
    EXPECT_EQ(got.rfind("POST /frost HTTP/1.1\r\n", 0), 0u) << got;
    for (const std::string& header : ntfyHeaders(frostAlert(), "tk_secret")) EXPECT_THAT(got, HasSubstr(header + "\n"));
    EXPECT_THAT(got, HasSubstr("Title: =?UTF-8?B?"));
    EXPECT_EQ(got.substr(got.size() - frostAlert().message.size()), frostAlert().message);
}

TEST_F(AlertNetworkTest, WebhookPostsTheJson) {
    ChannelSettings s;
    s.webhookUrl = http("/hook");
    sendWith(s);
    const std::string got = record("http");
    EXPECT_THAT(got, HasSubstr("Content-Type: application/json; charset=utf-8\n"));
    EXPECT_EQ(got.substr(got.size() - webhookJson(frostAlert()).size()), webhookJson(frostAlert()));
}

TEST_F(AlertNetworkTest, AFailedDeliveryThrowsAndNamesNoSecret) {
    struct Case {
        const char* name;
        ChannelSettings settings;
        const char* reason;
    };
    ChannelSettings refused;
    refused.ntfyUrl = https("/status/403");
    refused.ntfyToken = "tk_secret";
    refused.ca = (*peers_)["CA"];
    ChannelSettings untrusted;  // the system's store knows not the tests' CA
    untrusted.webhookUrl = https("/hook");
    ChannelSettings wrongPass = mailSettings();
    wrongPass.mailPass = "wrong-s3cret";
    ChannelSettings nobody;
    nobody.webhookUrl = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/hook";
    // Limits far above what a refusal takes, even under a sanitizer on a
    // busy machine: a case that waits for one is plainly told apart.
    const TransferLimits patient{60, 120};
    for (Case c : {Case{"403", refused, "answered 403"}, Case{"untrusted", untrusted, "webhook"},
                   Case{"wrong password", wrongPass, "e-mail"}, Case{"closed port", nobody, "webhook"}}) {
        c.settings.limits = patient;
        const auto start = std::chrono::steady_clock::now();
        try {
            sendWith(c.settings);
            ADD_FAILURE() << c.name << ": sent";
        } catch (const NetworkError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.name;
            EXPECT_THAT(e.what(), Not(HasSubstr("secret"))) << c.name;
            EXPECT_THAT(e.what(), Not(HasSubstr("s3cret"))) << c.name;
        }
        // Each is refused at once: none waits for its limit (60 s to connect).
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.name;
    }
    EXPECT_EQ(record("mail", 200ms), "");
}

TEST_F(AlertNetworkTest, MailGoesOverStartTlsWithTheLoginToEveryRecipient) {
    sendWith(mailSettings());
    const std::string got = record("mail");
    EXPECT_THAT(got, HasSubstr("MAIL FROM station@example.org\r\n"));
    EXPECT_THAT(got, HasSubstr("RCPT TO a@example.org\r\nRCPT TO b@example.org\r\n"));
    EXPECT_THAT(got, HasSubstr("TLS yes\r\n"));
    EXPECT_THAT(got, HasSubstr("Subject: " + encodedWord(frostAlert().title) + "\r\n"));
    EXPECT_THAT(got, HasSubstr("To: a@example.org, b@example.org\r\n"));
    EXPECT_THAT(got, HasSubstr("Content-Type: text/plain; charset=utf-8\r\n"));
    EXPECT_THAT(got, HasSubstr("Message-ID: <"));
    EXPECT_THAT(got, HasSubstr("Minimum -3.2 C\r\nCover the plants\r\n"));
}

TEST_F(AlertNetworkTest, BadMailSettingsAreRefusedAtStart) {
    ChannelSettings plain = mailSettings();
    plain.mailUrl = "http://localhost/";
    ChannelSettings noRecipient = mailSettings();
    noRecipient.mailTo = " , ";
    ChannelSettings noSender = mailSettings();
    noSender.mailFrom = "";
    for (const ChannelSettings& s : {plain, noRecipient, noSender}) EXPECT_THROW(makeCurlChannels(s), ConvertError);
}

// Push never answers: every push attempt hangs for its 5 s limit, is
// retried after 0.5 s and hangs again, while the webhook gets each alert at
// once (a worker shared with the push would keep it for those 5 s).
TEST_F(AlertNetworkTest, AHangingPushDelaysNotTheWebhook) {
    ChannelSettings s;
    s.ntfyUrl = http("/hang");
    s.webhookUrl = http("/hook");
    s.limits = {5, 5};
    auto dispatcher = std::make_unique<AlertDispatcher>(makeCurlChannels(s), DispatchTiming{0.5, 0.5, 32});
    testing::internal::CaptureStderr();
    const auto delivered = [&](const char* title) {
        Alert alert = frostAlert();
        alert.title = title;
        const auto start = std::chrono::steady_clock::now();
        dispatcher->onAlert(alert);
        EXPECT_THAT(record("http", 5s), HasSubstr("\"title\":\"" + std::string(title) + "\"")) << title;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << title;
        for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
            if (entry.path().extension() == ".txt") std::filesystem::remove(entry.path());
    };
    delivered("first");
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (dispatcher->counts()[0].counts.failed == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(700ms);  // past the 0.5 s wait: the push hangs again
    delivered("second");
    dispatcher.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("alerts: push failed, trying again in 1 s and later: push: Timeout was reached"));
    EXPECT_EQ(err.find("webhook"), std::string::npos) << err;
}

// A push that never answers, with a limit of a minute: the destructor ends
// it at once. libcurl looks at the cancel flag about once a second while a
// transfer idles, so "at once" is seconds, far from the minute.
TEST_F(AlertNetworkTest, TheDestructorEndsAHangingTransfer) {
    ChannelSettings s;
    s.ntfyUrl = http("/hang");
    s.limits = {60, 120};
    for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
        if (entry.path().extension() == ".txt") std::filesystem::remove(entry.path());
    auto dispatcher = std::make_unique<AlertDispatcher>(makeCurlChannels(s));
    dispatcher->onAlert(frostAlert());
    EXPECT_NE(record("hang", 5s), "");
    const auto stop = std::chrono::steady_clock::now();
    dispatcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, 15s);
}

}  // namespace
}  // namespace nembra
