// The page server on loopback, with a page operation of the test's own: how a
// request reaches it, that every answer byte arrives before the close, and
// the time limit and cap on open connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/event_pump.h"
#include "web/page_server.h"

using namespace nembra;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until the condition holds; false after a generous wait.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    // The ten-second default only bounds a failing wait; a passing one returns as soon as the
    // condition holds.
    return test::pumpUntil(done, std::chrono::milliseconds(timeoutMs));
}

// A blocking loopback TCP client; a failed connect throws, so the test stops before using a dead
// socket.
class Client {
public:
    explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~Client() { ::close(fd_); }

    // The test expects each request to go out in one call; a short send fails it.
    void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

    // Reads what is there; true once the server has closed (EOF or reset).
    bool poll() {
        // The buffer only bounds each read; the loop keeps reading until nothing is left.
        char buf[65536];
        for (;;) {
            // MSG_DONTWAIT keeps the loop from blocking, so it drains what has arrived and hands
            // control back to the event loop.
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) received.append(buf, n);
            else if (n == 0) return closed = true;
            else if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
            else return reset = closed = true;
        }
    }
    bool readToEnd() { return spinUntil([this] { return poll(); }); }

    std::string received;
    bool closed = false;
    bool reset = false;

private:
    int fd_;
};

// Answers "page:" and the request, padded to `size` bytes.
struct Fixture {
    // A non-zero size pads each answer with 'x' up to that many bytes, and limits are passed on to
    // the server.
    explicit Fixture(std::size_t size = 0, PageServerLimits limits = {})
        : server([this, size](std::string_view request) -> std::optional<std::string> {
                     requests.emplace_back(request);
                     // The exception thrown here reaches the error callback, which counts it in
                     // reports.
                     if (failing) throw FileError("cannot write settings.ini: disk full");
                     std::string page = "page:" + std::string(request);
                     if (page.size() < size) page.append(size - page.size(), 'x');
                     return page;
                 },
                 [this](std::exception_ptr) { ++reports; }, limits) {
        // Port 0 lets the system pick a free port, which port() reads back.
        server.open(0);
    }
    std::uint16_t port() const { return server.serverPort(); }

    std::vector<std::string> requests;
    bool failing = false;
    int reports = 0;
    // Declared last, so the fields the lambdas reach through this are built before the server and
    // destroyed after it.
    PageServer server;
};

}  // namespace

TEST(PageServer, EveryByteOfALargeAnswerArrivesBeforeTheClose) {
    // 8 << 20 is 8 MiB, and the answer is padded to exactly that size, so its size shows that no
    // byte was lost.
    Fixture f(8 << 20);  // far more than the socket buffers take at once
    auto client = std::make_unique<Client>(f.port());
    client->send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(client->readToEnd()) << client->received.size() << " bytes";
    EXPECT_FALSE(client->reset);
    ASSERT_EQ(client->received.size(), std::size_t(8 << 20));
    EXPECT_TRUE(client->received.starts_with("page:GET / HTTP/1.0\r\n\r\nxxx"));
    EXPECT_EQ(f.server.openConnections(), 0u);  // a complete request: the server closed first
}

TEST(PageServer, ASplitRequestIsAnsweredFromItsFirstSegmentOnce) {
    Fixture f(200000);
    Client client(f.port());
    client.send("GET /?mode=");
    // Waits until the answer has begun, so the rest of the request arrives too late to be part of
    // it.
    ASSERT_TRUE(spinUntil([&] { return client.poll() || !client.received.empty(); }));
    client.send("2 HTTP/1.1\r\nHost: x\r\n\r\n");  // arrives after the answer has begun
    ASSERT_TRUE(client.readToEnd());
    EXPECT_FALSE(client.reset);
    EXPECT_EQ(client.received.size(), 200000u);
    // The page operation ran once, on the first segment alone.
    EXPECT_EQ(f.requests, std::vector<std::string>{"GET /?mode="});
    EXPECT_EQ(f.server.openConnections(), 1u);  // until the client closes too
}

TEST(PageServer, AReadWithoutBytesStillGetsThePage) {
    Fixture f;
    Client client(f.port());
    // Closing the write side gives the server end-of-file with no bytes, and the page operation
    // still runs, with an empty request.
    client.shutdownWrite();
    ASSERT_TRUE(client.readToEnd());
    EXPECT_EQ(client.received, "page:");
    EXPECT_EQ(f.requests, std::vector<std::string>{""});
}

TEST(PageServer, AFailedPageIsReportedAndLeavesTheConnectionToTheClient) {
    Fixture f;
    f.failing = true;
    auto client = std::make_unique<Client>(f.port());
    client->send("GET /?ch3=1 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return f.reports == 1; }));
    client->send("more");  // read and dropped: one request per connection
    test::pumpPending();
    // No bytes came back and the connection is still open.
    EXPECT_FALSE(client->poll());
    EXPECT_EQ(client->received, "");
    EXPECT_EQ(f.server.openConnections(), 1u);
    EXPECT_EQ(f.requests.size(), 1u);
    // Closing the client is what lets the server drop the connection.
    client.reset();
    EXPECT_TRUE(spinUntil([&] { return f.server.openConnections() == 0; }));
}

TEST(PageServer, SilentConnectionsCloseAfterTheTimeLimit) {
    // A 300 ms idle limit keeps the wait short.
    Fixture f(0, {.idleTimeout = 300ms, .maxConnections = 256});
    Client silent(f.port());
    // Waits until the server has accepted the connection, so its idle timer is running.
    ASSERT_TRUE(spinUntil([&] { return f.server.openConnections() == 1; }));
    ASSERT_TRUE(silent.readToEnd());
    EXPECT_EQ(silent.received, "");
    EXPECT_EQ(f.server.openConnections(), 0u);
    EXPECT_TRUE(f.requests.empty());
}

TEST(PageServer, TheOldestConnectionGoesWhenTheCapIsReached) {
    Fixture f(0, {.idleTimeout = 60s, .maxConnections = 3});
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>(f.port()));
        // Each client is counted before the next one connects, so clients[0] is the oldest.
        ASSERT_TRUE(spinUntil([&] { return f.server.openConnections() == clients.size(); }));
    }
    Client latest(f.port());
    ASSERT_TRUE(clients[0]->readToEnd());  // the oldest was closed unanswered
    EXPECT_EQ(clients[0]->received, "");
    EXPECT_EQ(f.server.openConnections(), 3u);
    latest.send("GET / HTTP/1.0\r\n\r\n");  // the newcomer is served
    ASSERT_TRUE(latest.readToEnd());
    EXPECT_EQ(latest.received, "page:GET / HTTP/1.0\r\n\r\n");
    // The second-oldest connection is untouched: only one made way for the newcomer.
    EXPECT_FALSE(clients[1]->poll());
}

TEST(PageServer, APortInUseNamesThePortAndTheReason) {
    Fixture first;
    PageServer second([](std::string_view) { return std::optional<std::string>(); }, [](std::exception_ptr) {});
    const std::string port = std::to_string(first.port());
    try {
        second.open(first.port());
        FAIL() << "second server listens on the same port";
    } catch (const NetworkError& e) {
        // The message names the port and gives the system's reason for the failed listen.
        EXPECT_EQ(std::string(e.what()), "cannot listen on port " + port + ": The bound address is already in use");
    }
}
