// The HTTPS client against the fake microblog service (tests/e2e), over real
// TLS with a CA made at test time.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

#include "core/errors.h"
#include "publish/http_client.h"
#include "support/fake_peer.h"
#include "support/temp_folder.h"

namespace nembra {
namespace {

using test::FakePeer;
using test::TempFolder;

// One fake service is shared by the suite and reports its CA, a second CA, a port with a matching
// certificate and a port whose certificate has another name.
class HttpClientTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        folder_ = new TempFolder;
        service_ = new FakePeer("fake_microblog.py", {"--serve", folder_->path().string()},
                                {"CA", "OTHER_CA", "PORT", "WRONG_NAME_PORT"});
    }
    static void TearDownTestSuite() {
        delete service_;
        delete folder_;
    }

    // The host is "localhost" so that the certificate's name check can pass on PORT.
    static std::string url(const std::string& path) { return "https://localhost:" + (*service_)["PORT"] + path; }

    // Each test gets a fresh client that trusts the service's CA; cookies set during one call must
    // be sent on later calls of the same client.
    HttpClient client{(*service_)["CA"]};
    static inline TempFolder* folder_ = nullptr;
    static inline FakePeer* service_ = nullptr;
};

// /echo returns the request as it arrived, and the User-Agent header must match this exact text.
TEST_F(HttpClientTest, GetStatesHttp11AndTheUserAgent) {
    const std::string echo = client.fetchText(url("/echo"));
    EXPECT_EQ(echo.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << echo;
    EXPECT_NE(echo.find("User-Agent: Mozilla/3.0 (compatible; Indy Library)\n"), std::string::npos) << echo;
}

// Only values are encoded: "[x y]" becomes "%5Bx%20y%5D" while the name "a[b]" stays, and "\xB0"
// becomes "%C2%B0"; Content-Length must equal the body's length.
TEST_F(HttpClientTest, FormPostStatesHttp10WithTheEncodedBody) {
    const std::string echo = client.postForm(url("/echo"), {"a[b]=[x y]", "c=", "d=\xB0&+="});
    EXPECT_EQ(echo.rfind("POST /echo HTTP/1.0\r\n", 0), 0u) << echo;
    EXPECT_NE(echo.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos) << echo;
    const std::string body = "a[b]=%5Bx%20y%5D&c=&d=%C2%B0%26%2B%3D";
    EXPECT_NE(echo.find("Content-Length: " + std::to_string(body.size()) + "\n"), std::string::npos) << echo;
    EXPECT_EQ(echo.substr(echo.size() - body.size()), body);
}

// The request after a POST redirect is a GET stated as HTTP/1.1.
TEST_F(HttpClientTest, FollowUpOfAPostIsAnHttp11Get) {
    const std::string echo = client.postForm(url("/post-redirect"), {"x=1"});
    EXPECT_EQ(echo.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << echo;
}

// Fourteen hops each set a cookie, and a later /echo shows the first, the middle and the last, so
// cookies outlive the call that received them.
TEST_F(HttpClientTest, FollowsFourteenRedirectsAndKeepsTheirCookies) {
    EXPECT_EQ(client.fetchText(url("/redirect/14")), "arrived");
    const std::string echo = client.fetchText(url("/echo"));
    for (const char* cookie : {"hop1=1", "hop7=1", "hop14=1"})
        EXPECT_NE(echo.find(cookie), std::string::npos) << cookie << "\n" << echo;
}

// Past fourteen hops the result is an empty body, not an exception, for both GET and POST.
TEST_F(HttpClientTest, FifteenthRedirectEndsWithAnEmptyBodyAndNoError) {
    EXPECT_EQ(client.fetchText(url("/redirect/15")), "");
    EXPECT_EQ(client.postForm(url("/redirect/15"), {"x=1"}), "");
    // The handle is still good for the next request.
    EXPECT_EQ(client.fetchText(url("/redirect/1")), "arrived");
}

TEST_F(HttpClientTest, FailuresAreNetworkErrors) {
    const int closed = test::closedPort();
    const std::string wrongName = "https://localhost:" + (*service_)["WRONG_NAME_PORT"] + "/echo";
    const std::string cases[] = {
        url("/status/404"),
        url("/status/500"),
        url("/status/302"),  // a redirect without a Location
        url("/to-http"),     // plain http is never spoken
        "http://localhost:" + (*service_)["PORT"] + "/echo",
        "https://localhost:" + std::to_string(closed) + "/",
        wrongName,  // certificate for another name
    };
    for (const auto& target : cases) EXPECT_THROW(client.fetchText(target), NetworkError) << target;
}

// The default-constructed client uses the system roots; its error must name the host "localhost".
TEST_F(HttpClientTest, CertificateMustChainToTheGivenOrSystemRoots) {
    HttpClient otherCa((*service_)["OTHER_CA"]);
    EXPECT_THROW(otherCa.fetchText(url("/echo")), NetworkError);
    HttpClient systemStore;
    try {
        systemStore.fetchText(url("/echo"));
        FAIL() << "a certificate of the test CA was accepted by the system store";
    } catch (const NetworkError& e) {
        EXPECT_NE(std::string(e.what()).find("localhost"), std::string::npos) << e.what();
    }
}

// A raised flag ends the request with NetworkError, while a lowered one lets /redirect/0 finish
// normally.
TEST_F(HttpClientTest, RaisedCancelFlagEndsTheRequest) {
    const std::atomic<bool> cancelled{true};
    EXPECT_THROW(client.fetchText(url("/echo"), &cancelled), NetworkError);
    const std::atomic<bool> going{false};
    EXPECT_EQ(client.fetchText(url("/redirect/0"), &going), "arrived");
}

}  // namespace
}  // namespace nembra
