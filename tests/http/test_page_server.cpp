// The page server on loopback, with a page operation of the test's own: how a
// request reaches it, that every answer byte arrives before the close, the
// time limit and cap on open connections, and hostile clients: probes that
// send nothing, requests without an end, and more connections than the
// process has descriptors.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "http/page_server.h"
#include "support/event_pump.h"
#include "support/fake_peer.h"

using namespace nembra;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until the condition holds; false after a generous wait.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    return test::pumpUntil(done, std::chrono::milliseconds(timeoutMs));
}

class Client {
public:
    explicit Client(std::uint16_t port) : fd_(test::connectToLoopback(port)) {}
    ~Client() { ::close(fd_); }

    void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    // What the socket buffers take at once, without waiting for the server.
    std::size_t sendWithoutWaiting(std::string_view bytes) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
        return n > 0 ? std::size_t(n) : 0;
    }
    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

    // Reads what is there; true once the server has closed (EOF or reset).
    bool poll() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                received.append(buf, n);
            else if (n == 0)
                return closed = true;
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false;
            else
                return reset = closed = true;
        }
    }
    bool readToEnd() {
        return spinUntil([this] { return poll(); });
    }

    std::string received;
    bool closed = false;
    bool reset = false;

private:
    int fd_;
};

// A client on its own thread that sends a request without an end: `head`,
// then filler in 64 KiB writes as fast as the server takes them, until the
// server closes the connection or stop() is called. A server that keeps
// reading without answering (`answered` stays 0) is hoarding the request:
// the stream ends after 64 MiB then, so that such a server fails the test
// without taking all memory.
class Streamer {
public:
    Streamer(std::uint16_t port, std::string head, const std::atomic<int>& answered)
        : fd_(test::connectToLoopback(port)), answered_(answered) {
        // What the socket buffers take goes out before the server reads: its
        // first read event finds far more than a request's cap waiting.
        std::string first = std::move(head);
        first.resize(65536, 'a');
        const ssize_t n = ::send(fd_, first.data(), first.size(), MSG_DONTWAIT);
        if (n <= 0) throw std::runtime_error("send failed");
        sent = std::size_t(n);
        thread_ = std::thread([this] { run(); });
    }
    ~Streamer() {
        stop();
        ::close(fd_);
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::atomic<std::size_t> sent{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> closedByServer{false};  // a send failed: the server closed or reset
    std::atomic<bool> hoarded{false};

private:
    static constexpr std::size_t hoardLimit = std::size_t(64) << 20;

    void run() {
        const std::string chunk(65536, 'a');
        while (!stopping_) {
            if (sent > hoardLimit && answered_ == 0) {
                hoarded = true;
                break;
            }
            const ssize_t n = ::send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n < 0) {
                closedByServer = true;
                break;
            }
            sent += std::size_t(n);
        }
        finished = true;
    }

    int fd_;
    const std::atomic<int>& answered_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Lowers the soft limit on open descriptors of the test process; restores
// the limit when it goes.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

// The descriptor number the next open would get.
int lowestFreeDescriptor() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// What the event loop of this thread did over `window`: how often it woke
// up and the thread's CPU time.
struct LoopActivity {
    int wakeUps = 0;
    double cpuSeconds = 0;
};

LoopActivity runLoopFor(std::chrono::milliseconds window) {
    LoopActivity activity;
    QEventLoop loop;
    const auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                          [&] { ++activity.wakeUps; });
    QTimer::singleShot(window, &loop, &QEventLoop::quit);
    const double cpuBefore = threadCpuSeconds();
    loop.exec();
    activity.cpuSeconds = threadCpuSeconds() - cpuBefore;
    QObject::disconnect(counter);
    return activity;
}

// Answers "page:" and the request, padded to `size` bytes.
struct Fixture {
    explicit Fixture(std::size_t size = 0, PageServerLimits limits = {})
        : server(
              [this, size](std::string_view request) -> std::optional<std::string> {
                  requests.emplace_back(request);
                  ++pageCalls;
                  if (failing) throw FileError("cannot write settings.ini: disk full");
                  std::string page = "page:" + std::string(request);
                  if (page.size() < size) page.append(size - page.size(), 'x');
                  return page;
              },
              [this](std::exception_ptr) { ++reports; }, limits) {
        server.open(0);
    }
    std::uint16_t port() const { return server.serverPort(); }

    std::vector<std::string> requests;
    std::atomic<int> pageCalls{0};  // for other threads
    bool failing = false;
    int reports = 0;
    PageServer server;
};

}  // namespace

TEST(PageServer, EveryByteOfALargeAnswerArrivesBeforeTheClose) {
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
    ASSERT_TRUE(spinUntil([&] { return client.poll() || !client.received.empty(); }));
    client.send("2 HTTP/1.1\r\nHost: x\r\n\r\n");  // arrives after the answer has begun
    ASSERT_TRUE(client.readToEnd());
    EXPECT_FALSE(client.reset);
    EXPECT_EQ(client.received.size(), 200000u);
    EXPECT_EQ(f.requests, std::vector<std::string>{"GET /?mode="});
    EXPECT_EQ(f.server.openConnections(), 1u);  // until the client closes too
}

TEST(PageServer, AClientThatClosesWithoutSendingGetsNoPage) {
    Fixture f;
    Client client(f.port());
    ASSERT_TRUE(spinUntil([&] { return f.server.openConnections() == 1; }));
    client.shutdownWrite();  // a read without bytes: the client is done, and sent nothing
    ASSERT_TRUE(client.readToEnd());
    EXPECT_EQ(client.received, "");
    EXPECT_FALSE(client.reset);
    EXPECT_TRUE(f.requests.empty());
    EXPECT_EQ(f.server.openConnections(), 0u);
}

TEST(PageServer, AConnectAndCloseProbeGetsNoPage) {
    Fixture f;
    // Closed before the server accepts it: the first read, right after the
    // accept, finds the end at once.
    { Client probe(f.port()); }
    Client next(f.port());
    next.send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(next.readToEnd());  // the probe came first in the listen queue
    EXPECT_EQ(next.received, "page:GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(f.requests, std::vector<std::string>{"GET / HTTP/1.0\r\n\r\n"});
    EXPECT_EQ(f.server.openConnections(), 0u);
}

TEST(PageServer, ARequestFollowedByTheClientsCloseIsStillARequest) {
    Fixture f;
    Client client(f.port());
    client.send("GET /?mode=2");
    client.shutdownWrite();
    ASSERT_TRUE(client.readToEnd());
    EXPECT_FALSE(client.reset);
    EXPECT_EQ(client.received, "page:GET /?mode=2");
    EXPECT_EQ(f.requests, std::vector<std::string>{"GET /?mode=2"});
    EXPECT_EQ(f.server.openConnections(), 0u);
}

TEST(PageServer, ARequestBeyondTheCapIsAnsweredFromItsFirstBytesAndTheRestDropped) {
    Fixture f;
    const std::size_t cap = PageServerLimits{}.maxRequestBytes;
    std::string request = "GET /?mode=2 HTTP/1.1\r\nHost: x\r\n";
    request.resize(1 << 20, 'a');  // far more than the cap
    Client client(f.port());
    // Far more than the cap waits before the server's first read.
    const std::size_t early = client.sendWithoutWaiting(std::string_view(request).substr(0, 65536));
    ASSERT_GT(early, 2 * cap);
    std::thread sender([&] {
        client.send(std::string_view(request).substr(early));
        client.shutdownWrite();
    });
    const bool closed = client.readToEnd();
    sender.join();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(client.reset);
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.requests[0].size(), cap);
    EXPECT_TRUE(f.requests[0] == request.substr(0, cap));
    EXPECT_TRUE(client.received == "page:" + request.substr(0, cap)) << client.received.size() << " bytes";
    EXPECT_TRUE(spinUntil([&] { return f.server.openConnections() == 0; }));  // once the rest is read
}

TEST(PageServer, AStreamWithoutEndHoldsUpNeitherTheOtherConnectionsNorTheOtherServer) {
    Fixture f(0, {.idleTimeout = 1000ms, .maxConnections = 256});
    Fixture other;
    const std::size_t cap = PageServerLimits{}.maxRequestBytes;
    Streamer streamer(f.port(), "GET /?mode=", f.pageCalls);
    ASSERT_TRUE(spinUntil([&] { return f.requests.size() == 1; }));
    EXPECT_LE(f.requests[0].size(), cap);
    EXPECT_TRUE(f.requests[0].starts_with("GET /?mode=aaa"));

    // While the stream goes on, a second client of the same server and one
    // of the other server get their pages.
    Client same(f.port());
    Client elsewhere(other.port());
    same.send("GET / HTTP/1.0\r\n\r\n");
    elsewhere.send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return (same.closed || same.poll()) && (elsewhere.closed || elsewhere.poll()); }));
    const std::size_t sentMeanwhile = streamer.sent;
    EXPECT_FALSE(streamer.finished) << sentMeanwhile << " bytes streamed";
    EXPECT_EQ(same.received, "page:GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(elsewhere.received, "page:GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(f.requests.size(), 2u);

    // The time limit ends the stream: the server closes it while it flows.
    ASSERT_TRUE(spinUntil([&] { return bool(streamer.finished); }));
    EXPECT_TRUE(streamer.closedByServer) << streamer.sent << " bytes streamed";
    EXPECT_FALSE(streamer.hoarded);
    EXPECT_GT(streamer.sent, sentMeanwhile);
    EXPECT_EQ(f.server.openConnections(), 0u);
    EXPECT_EQ(f.requests.size(), 2u);
}

TEST(PageServer, OutOfDescriptorsAcceptingRestsAndResumesOnceOneIsFree) {
    Fixture f;
    // One connection served (the accept that follows it meets an empty
    // queue), one held open: its descriptor is the one to come free.
    {
        Client served(f.port());
        served.send("GET / HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(served.readToEnd());
    }
    auto holder = std::make_unique<Client>(f.port());
    ASSERT_TRUE(spinUntil([&] { return f.server.openConnections() == 1; }));
    const auto window = 4 * PageServer::acceptPause;
    const LoopActivity idle = runLoopFor(window);  // the control: nothing to accept

    Client waiting(f.port());  // in the listen queue until a descriptor is free
    waiting.send("GET /?waiting HTTP/1.0\r\n\r\n");
    {
        const DescriptorLimit limit{rlim_t(lowestFreeDescriptor())};  // every accept fails with EMFILE
        const LoopActivity starved = runLoopFor(window);
        EXPECT_EQ(f.server.openConnections(), 1u);
        // A spinning loop wakes up thousands of times and takes the whole
        // window in CPU time; resting, it wakes about once per pause.
        EXPECT_LE(starved.wakeUps, idle.wakeUps + 3 * (window / PageServer::acceptPause) + 10)
            << "idle " << idle.wakeUps << " wake-ups, " << idle.cpuSeconds << " s CPU; starved " << starved.wakeUps
            << " wake-ups, " << starved.cpuSeconds << " s CPU";
        EXPECT_LT(starved.cpuSeconds, 0.25 * std::chrono::duration<double>(window).count() + idle.cpuSeconds);

        holder.reset();  // its descriptor comes free once the server sees the close
        ASSERT_TRUE(waiting.readToEnd());
        EXPECT_EQ(waiting.received, "page:GET /?waiting HTTP/1.0\r\n\r\n");
    }
    EXPECT_EQ(f.requests, (std::vector<std::string>{"GET / HTTP/1.0\r\n\r\n", "GET /?waiting HTTP/1.0\r\n\r\n"}));
}

TEST(PageServer, AFailedPageIsReportedAndLeavesTheConnectionToTheClient) {
    Fixture f;
    f.failing = true;
    auto client = std::make_unique<Client>(f.port());
    client->send("GET /?ch3=1 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return f.reports == 1; }));
    client->send("more");  // read and dropped: one request per connection
    test::pumpPending();
    EXPECT_FALSE(client->poll());
    EXPECT_EQ(client->received, "");
    EXPECT_EQ(f.server.openConnections(), 1u);
    EXPECT_EQ(f.requests.size(), 1u);
    client.reset();
    EXPECT_TRUE(spinUntil([&] { return f.server.openConnections() == 0; }));
}

TEST(PageServer, SilentConnectionsCloseAfterTheTimeLimit) {
    Fixture f(0, {.idleTimeout = 300ms, .maxConnections = 256});
    Client silent(f.port());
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
        ASSERT_TRUE(spinUntil([&] { return f.server.openConnections() == clients.size(); }));
    }
    Client latest(f.port());
    ASSERT_TRUE(clients[0]->readToEnd());  // the oldest was closed unanswered
    EXPECT_EQ(clients[0]->received, "");
    EXPECT_EQ(f.server.openConnections(), 3u);
    latest.send("GET / HTTP/1.0\r\n\r\n");  // the newcomer is served
    ASSERT_TRUE(latest.readToEnd());
    EXPECT_EQ(latest.received, "page:GET / HTTP/1.0\r\n\r\n");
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
        EXPECT_EQ(std::string(e.what()), "cannot listen on port " + port + ": The bound address is already in use");
    }
}
