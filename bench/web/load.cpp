// A closed-loop load generator for answers that end when the server closes:
// each of N clients connects, sends the request, reads to the end, checks
// for "HTTP/1.x 200", records the time from connect to end in microseconds,
// and starts over at once. With several requests, each new connection sends
// the next one in turn (the camera page switching a channel on and off).
//
//   bench_web_load <port> <clients> <seconds> [request...]
//
// Prints one line: requests, errors, seconds, requests per second, p50, p99
// and the largest latency in microseconds, and the errors by kind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Client {
    int fd = -1;
    bool connected = false;
    const std::string* request = nullptr;
    std::size_t sent = 0;
    std::size_t received = 0;
    char head[16] = {};
    Clock::time_point start;
};

// State shared by all clients. Epoll events carry a pointer to their Client, so the clients'
// vector must not move once begin has run. The errors counter counts every failure; the three
// kinds split it, and stalled clients are added at the end.
struct Load {
    sockaddr_in address{};
    std::vector<std::string> requests;
    std::size_t nextRequest = 0;
    int epoll = -1;
    std::vector<std::uint32_t> latencies;
    long errors = 0;
    long connectErrors = 0, readErrors = 0, badAnswers = 0;
    bool stopping = false;

    // Resets the client and gives it the next request in turn: with requests A and B and three
    // clients, they get A, B, A, and each new connection continues the rotation. The start time is
    // taken before the socket exists, so latency includes the connect. The non-blocking connect
    // normally reports EINPROGRESS, and EPOLLOUT signals when it completes.
    void begin(Client& c) {
        c = Client{};
        c.request = &requests[nextRequest++ % requests.size()];
        c.start = Clock::now();
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Any connect failure other than in-progress ends the whole program with status 1.
        if (::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            std::perror("connect");
            std::exit(1);
        }
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.ptr = &c;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &event);
    }

    // Closing the socket also takes it out of epoll. Unless stopping, the client starts over at
    // once; while stopping, fd -1 marks it done for main's count of open clients.
    void finish(Client& c, bool ok) {
        ::close(c.fd);
        if (ok) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.start).count();
            latencies.push_back(static_cast<std::uint32_t>(us));
        } else {
            ++errors;
        }
        if (stopping) {
            c.fd = -1;
            return;
        }
        begin(c);
    }

    // Needs the first 12 bytes and accepts any character after "HTTP/1.": "HTTP/1.1 200 OK"
    // passes, while "HTTP/1.0 404" or a 10-byte answer fails.
    bool goodHead(const Client& c) const {
        return c.received >= 12 && std::memcmp(c.head, "HTTP/1.", 7) == 0 && std::memcmp(c.head + 8, " 200", 4) == 0;
    }

    // The first event after connect checks SO_ERROR. The request is then sent, possibly across
    // several EPOLLOUT events. Once it is fully sent, interest switches to EPOLLIN and the method
    // returns, so reading starts on a later event.
    void onEvent(Client& c) {
        if (!c.connected) {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                ++connectErrors;
                return finish(c, false);
            }
            c.connected = true;
        }
        const std::string& request = *c.request;
        while (c.sent < request.size()) {
            const ssize_t n = ::send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0) {
                // A full send buffer leaves the rest of the request for the next EPOLLOUT event.
                if (errno == EAGAIN) return;
                return finish(c, false);
            }
            c.sent += n;
            if (c.sent == request.size()) {
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.ptr = &c;
                ::epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &event);
                return;
            }
        }
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                // Only the first 16 bytes are kept for the status check; later bytes are only
                // counted.
                if (c.received < sizeof c.head)
                    std::memcpy(c.head + c.received, buffer, std::min<std::size_t>(n, sizeof c.head - c.received));
                c.received += n;
            } else if (n == 0) {
                if (!goodHead(c)) ++badAnswers;
                return finish(c, goodHead(c));
            } else {
                if (errno == EAGAIN) return;
                ++readErrors;
                return finish(c, false);
            }
        }
    }
};

std::uint32_t percentile(std::vector<std::uint32_t>& values, double p) {
    if (values.empty()) return 0;
    // The index is p times the count, clamped to the last value: for 1000 values and p 0.99, k is
    // 990. nth_element only reorders values partly, so the later max_element still sees every
    // value.
    const std::size_t k = std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <port> <clients> <seconds> [request...]\n", argv[0]);
        return 2;
    }
    Load load;
    load.address.sin_family = AF_INET;
    load.address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    load.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int count = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    for (int i = 4; i < argc; ++i) load.requests.emplace_back(argv[i]);
    if (load.requests.empty()) load.requests.emplace_back("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    load.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    load.latencies.reserve(1 << 20);

    std::vector<Client> clients(count);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (Client& c : clients) load.begin(c);
    int open = count;
    epoll_event events[256];
    // Answers still missing this long after the end count as stalled: with a
    // listen backlog of 5 the kernel can keep a dropped handshake waiting for
    // about a minute before it gives up.
    std::size_t doneAtEnd = 0;
    const auto giveUp = end + std::chrono::seconds(5);
    // Runs until every client has closed or 5 s past the end.
    while (open > 0 && Clock::now() < giveUp) {
        // From the end on, clients finish their current request without starting another.
        // doneAtEnd freezes the count used for the rate, while later answers still enter the
        // latencies.
        if (!load.stopping && Clock::now() >= end) {
            load.stopping = true;
            doneAtEnd = load.latencies.size();
        }
        // The 100 ms timeout lets the end check run even when no events arrive.
        const int n = ::epoll_wait(load.epoll, events, 256, 100);
        for (int i = 0; i < n; ++i) {
            Client& c = *static_cast<Client*>(events[i].data.ptr);
            load.onEvent(c);
            if (c.fd < 0) --open;
        }
    }
    // With zero clients the loop never runs, so the count is taken here.
    if (!load.stopping) doneAtEnd = load.latencies.size();
    // The time is clipped to the end, so the rate covers only the measured window.
    const double elapsed = std::chrono::duration<double>(std::min(Clock::now(), end) - start).count();
    // Clients still open at give-up count as errors and are printed as stalled.
    load.errors += open;
    const std::size_t done = load.latencies.size();
    const std::uint32_t p50 = percentile(load.latencies, 0.50);
    const std::uint32_t p99 = percentile(load.latencies, 0.99);
    const std::uint32_t top = done ? *std::max_element(load.latencies.begin(), load.latencies.end()) : 0;
    std::printf(
        "requests=%zu errors=%ld seconds=%.3f rps=%.1f p50_us=%u p99_us=%u max_us=%u "
        "connect_errors=%ld read_errors=%ld bad_answers=%ld stalled=%d\n",
        done, load.errors, elapsed, doneAtEnd / elapsed, p50, p99, top, load.connectErrors, load.readErrors,
        load.badAnswers, open);
    // Exits with status 1 if any request failed or stalled.
    return load.errors == 0 ? 0 : 1;
}
