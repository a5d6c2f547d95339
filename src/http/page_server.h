// A TCP server that answers every connection with one page. The bytes that
// have arrived at the first read event, up to `maxRequestBytes`, are handed,
// as one text, to the page operation, and its answer is sent in full before
// the connection closes: at once when the request was complete
// (http/request.h), otherwise after the client has closed its side. The server
// keeps no request buffer: a request split over two segments is answered from
// the first, the rest is read and dropped, as is everything beyond the cap.
// A connection that the client closes before sending a byte gets no page.
//
// Accepted connections are handled on their bare descriptors through one
// epoll set, without a socket object each. A connection closes at the latest
// `idleTimeout` after it was accepted, so clients that never send cannot use
// up the descriptors, and at most `maxConnections` are open at once: the
// oldest goes when another arrives. Every pass of the event loop does a
// bounded amount of work per connection, so a client that streams without
// end holds up neither the other connections nor the other server.
//
// The listening socket (http/listen_socket.h) is in the same epoll set, and
// the server accepts itself: a failed accept (out of descriptors, above all)
// takes the listening socket out of the set for `acceptPause`, where a
// level-triggered notifier would fire again at once. Qt Core's event loop
// drives it; nothing of Qt Network is used.
//
// An answer is held in memory until its last byte is with the kernel, so a
// client that asks and never reads keeps its whole answer here until the
// time limit. The bytes so held are capped (`maxHeldAnswerBytes`): while
// they are at the cap or above, a request is not built at all and gets a
// short 503 with Retry-After instead (http/answer.h). Memory then stays
// within the cap and one answer, beside a bounded send buffer in the kernel
// for each connection with a large answer (`largeAnswerSendBuffer`).
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace nembra {

struct PageServerLimits {
    std::chrono::milliseconds idleTimeout{30000};
    std::size_t maxConnections = 256;
    // The most of a request the page operation is given (a browser's GET
    // with its headers is below 2 KiB); the bytes beyond are read and dropped.
    std::size_t maxRequestBytes = 8192;
    // The most bytes of answers held for clients that have not read them
    // yet before new requests get a 503. The thermometer and camera pages
    // (about 1 KB, 256 connections at most) never come near it; the history
    // port's exports (1.3 MB for 31 days of minutes) reach it at about a
    // dozen clients that do not read.
    std::size_t maxHeldAnswerBytes = std::size_t(16) << 20;
    // The kernel's send buffer of a connection whose answer is larger
    // (SO_SNDBUF; the kernel doubles it). Left to itself the buffer grows
    // up to 4 MiB on a fast link and takes a whole export, so the cap above
    // would see nothing held while the memory piles up in the kernel
    // instead; a bounded buffer keeps the rest of a large answer here,
    // under the cap. Smaller answers leave the buffer alone (no system call).
    std::size_t largeAnswerSendBuffer = std::size_t(256) << 10;
};

// Gives the whole answer for a request text, or nothing when the request is
// to go unanswered (its connection is left to the client and the time limit).
using PageOperation = std::function<std::optional<std::string>(std::string_view request)>;
// Told about an error that escaped the page operation; called from the event
// loop after the read event, never inside it.
using ErrorReport = std::function<void(std::exception_ptr)>;

class PageServer : public QObject {
public:
    PageServer(PageOperation page, ErrorReport report, PageServerLimits limits = {});
    ~PageServer() override;

    // Listens on the IPv4 address (every local one when none) with a
    // backlog of 5, until the destructor. Port 0 takes a free one. Throws
    // NetworkError naming the port and the reason.
    void open(std::uint16_t port, const std::optional<std::string>& address = std::nullopt);

    // The port it listens on; 0 before open().
    std::uint16_t serverPort() const;

    std::size_t openConnections() const { return connections_.size(); }
    // The bytes of answers not yet wholly sent.
    std::size_t heldAnswerBytes() const { return heldAnswerBytes_; }

    // How long accepting rests after an accept failed with anything but an
    // empty queue (EMFILE, ENFILE and the like).
    static constexpr std::chrono::milliseconds acceptPause{100};
    // What a request refused for the cap on held answers is told to wait.
    static constexpr std::chrono::seconds busyRetryAfter{5};

private:
    enum class Phase { awaiting, sending, draining };
    struct Connection {
        int fd = -1;
        Phase phase = Phase::awaiting;
        std::chrono::steady_clock::time_point deadline;
        std::string answer;
        std::size_t sent = 0;
        bool clientDone = false;  // nothing more will come: close once the answer is out
        bool watched = false;     // in the epoll set
        std::list<Connection>::iterator self;
    };

    void incomingConnection(int descriptor);
    void watchListener();
    void closeListener();
    void onAcceptable();
    void restAccepting();
    void onEvents();
    void onReadable(Connection& c);
    void answer(Connection& c, std::string_view request, bool cutShort);
    std::optional<std::string> build(std::string_view request);
    void dropAnswer(Connection& c);
    void flush(Connection& c);
    void drain(Connection& c);
    void startWatching(Connection& c);
    void watch(Connection& c, std::uint32_t events, Phase phase);
    void closeConnection(Connection& c);
    void closeExpired();
    void armExpiry();

    PageOperation page_;
    ErrorReport report_;
    PageServerLimits limits_;
    int epoll_ = -1;
    int listener_ = -1;
    QSocketNotifier* events_ = nullptr;
    QTimer expiry_;
    std::list<Connection> connections_;  // in the order they were accepted
    std::size_t heldAnswerBytes_ = 0;    // the sum of the connections' answer sizes
    std::vector<char> buffer_;
};

}  // namespace nembra
