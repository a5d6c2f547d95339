#include "http/page_server.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "http/answer.h"
#include "http/listen_socket.h"
#include "http/request.h"

namespace nembra {

namespace {

constexpr int listenBacklog = 5;
constexpr std::size_t receiveChunk = 16384;
// The most bytes read and dropped from one connection at one pass of the
// event loop; what is left waits for the next pass (epoll is level-triggered).
constexpr std::size_t drainBudget = 16 * receiveChunk;
// The most connections taken from the listen queue at one pass.
constexpr int acceptsPerPass = 64;

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

PageServer::PageServer(PageOperation page, ErrorReport report, PageServerLimits limits)
    : page_(std::move(page)),
      report_(std::move(report)),
      limits_(limits),
      buffer_(std::max(receiveChunk, limits_.maxRequestBytes)) {
    limits_.maxRequestBytes = std::max<std::size_t>(limits_.maxRequestBytes, 1);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) throw NetworkError("cannot create an epoll set: " + std::string(std::strerror(errno)));
    events_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
    connect(events_, &QSocketNotifier::activated, this, [this] { onEvents(); });
    expiry_.setSingleShot(true);
    expiry_.setTimerType(Qt::PreciseTimer);
    connect(&expiry_, &QTimer::timeout, this, [this] { closeExpired(); });
}

PageServer::~PageServer() {
    closeListener();  // the listening socket also leaves the epoll set
    while (!connections_.empty()) closeConnection(connections_.front());
    delete events_;
    ::close(epoll_);
}

void PageServer::open(std::uint16_t port, const std::optional<std::string>& address) {
    if (listener_ >= 0) throw NetworkError("the page server listens already");
    listener_ = openListeningSocket(port, address, listenBacklog);
    watchListener();
}

std::uint16_t PageServer::serverPort() const { return listener_ < 0 ? 0 : boundPort(listener_); }

void PageServer::closeListener() {
    if (listener_ < 0) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
    ::close(listener_);
    listener_ = -1;
}

void PageServer::watchListener() {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;  // the listening socket; connections have their Connection
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event);
}

void PageServer::onAcceptable() {
    const int listener = listener_;
    bool tookOne = false;
    for (int i = 0; i < acceptsPerPass; ++i) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            tookOne = true;
            incomingConnection(fd);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // A connection that failed before it was taken (Linux hands its error
        // to accept, and it leaves the queue): the next one may be fine.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO || errno == ENETDOWN || errno == ENETUNREACH ||
            errno == EHOSTDOWN || errno == EHOSTUNREACH || errno == ENONET || errno == ENOPROTOOPT ||
            errno == EOPNOTSUPP)
            continue;
        // Out of descriptors (EMFILE, ENFILE) or memory, or the socket is
        // broken: another accept would fail the same way at once. The
        // connections wait in the listen queue; the open ones end with their
        // clients or the time limit and give their descriptors back.
        return restAccepting();
    }
    // A full pass: the rest waits for the next one, unless nothing but
    // failures came out of this one.
    if (!tookOne) restAccepting();
}

void PageServer::restAccepting() {
    // Nothing here may need a descriptor, nor may a sanitizer's check (UBSan
    // opens a pipe to check an object's type): system calls and a static
    // single-shot only.
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
    QTimer::singleShot(acceptPause, this, [this] { watchListener(); });
}

void PageServer::incomingConnection(int descriptor) {
    if (limits_.maxConnections > 0 && connections_.size() >= limits_.maxConnections)
        closeConnection(connections_.front());
    Connection& c = connections_.emplace_back();
    c.fd = static_cast<int>(descriptor);
    c.deadline = std::chrono::steady_clock::now() + limits_.idleTimeout;
    c.self = std::prev(connections_.end());
    armExpiry();
    // On loopback the request is often there already: then the connection is
    // answered and closed without ever joining the epoll set (two system
    // calls fewer a page). Only the connection itself can close meanwhile.
    const std::size_t open = connections_.size();
    onReadable(c);
    if (connections_.size() == open) startWatching(c);
}

void PageServer::startWatching(Connection& c) {
    epoll_event event{};
    event.events = c.phase == Phase::sending ? EPOLLOUT : EPOLLIN;
    event.data.ptr = &c;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &event) != 0) return closeConnection(c);
    c.watched = true;
}

void PageServer::onEvents() {
    epoll_event events[64];
    const int count = ::epoll_wait(epoll_, events, 64, 0);
    bool acceptable = false;
    for (int i = 0; i < count; ++i) {
        if (events[i].data.ptr)
            onReadable(*static_cast<Connection*>(events[i].data.ptr));
        else
            acceptable = true;
    }
    // After the connections of this batch: a new one may close the oldest.
    if (acceptable) onAcceptable();
}

void PageServer::onReadable(Connection& c) {
    if (c.phase == Phase::sending) return flush(c);
    if (c.phase == Phase::draining) return drain(c);
    const ssize_t n = ::recv(c.fd, buffer_.data(), limits_.maxRequestBytes, MSG_DONTWAIT);
    if (n < 0) {
        if (!wouldBlock(errno)) closeConnection(c);
        return;
    }
    // The client closed without sending a byte (a port probe, say): there is
    // no request to answer.
    if (n == 0) return closeConnection(c);
    // At the cap more is likely waiting: it is read and dropped after the answer.
    answer(c, std::string_view(buffer_.data(), n), static_cast<std::size_t>(n) == limits_.maxRequestBytes);
}

void PageServer::answer(Connection& c, std::string_view request, bool cutShort) {
    std::optional<std::string> text = build(request);
    if (!text) {
        c.phase = Phase::draining;  // unanswered: the client or the time limit ends it
        return;
    }
    c.answer = std::move(*text);
    heldAnswerBytes_ += c.answer.size();
    if (c.answer.size() > limits_.largeAnswerSendBuffer) {
        const int size = static_cast<int>(std::min<std::size_t>(limits_.largeAnswerSendBuffer, 1 << 30));
        ::setsockopt(c.fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);  // a failure leaves the kernel's own size
    }
    c.clientDone = !cutShort && requestIsComplete(request);
    flush(c);
}

std::optional<std::string> PageServer::build(std::string_view request) {
    // At the cap the request is refused at once rather than held unread
    // until room frees: a held request would need its own wait list and
    // wake-ups, and its client would wait without a word, possibly until the
    // time limit; a 503 is a few hundred bytes, sent and closed at once.
    if (heldAnswerBytes_ >= limits_.maxHeldAnswerBytes)
        return busyAnswer(busyRetryAfter, "too many answers wait for their clients to read them",
                          request.starts_with("HEAD "));
    try {
        return page_(request);
    } catch (...) {
        QMetaObject::invokeMethod(
            this, [this, error = std::current_exception()] { report_(error); }, Qt::QueuedConnection);
    }
    return std::nullopt;
}

void PageServer::dropAnswer(Connection& c) {
    heldAnswerBytes_ -= c.answer.size();
    std::string().swap(c.answer);
}

void PageServer::flush(Connection& c) {
    while (c.sent < c.answer.size()) {
        const ssize_t n = ::send(c.fd, c.answer.data() + c.sent, c.answer.size() - c.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            c.sent += static_cast<std::size_t>(n);
        } else if (errno == EINTR) {
            continue;
        } else if (wouldBlock(errno)) {
            if (c.phase != Phase::sending) watch(c, EPOLLOUT, Phase::sending);
            return;
        } else {
            return closeConnection(c);
        }
    }
    // Every byte is with the kernel, and the FIN follows them.
    if (c.clientDone) return closeConnection(c);
    // More request bytes may be on their way; closing now would answer them
    // with a reset that can cut the page short. Keep reading until the
    // client closes its side.
    dropAnswer(c);
    ::shutdown(c.fd, SHUT_WR);
    watch(c, EPOLLIN, Phase::draining);
}

void PageServer::drain(Connection& c) {
    for (std::size_t dropped = 0; dropped < drainBudget;) {
        const ssize_t n = ::recv(c.fd, buffer_.data(), receiveChunk, MSG_DONTWAIT);
        if (n > 0) {
            dropped += static_cast<std::size_t>(n);
        } else {
            if (n == 0 || !wouldBlock(errno)) closeConnection(c);
            return;
        }
    }
    // More may be waiting: the next pass of the event loop comes back for it.
}

void PageServer::watch(Connection& c, std::uint32_t events, Phase phase) {
    const bool changed = (phase == Phase::sending) != (c.phase == Phase::sending);
    c.phase = phase;
    // One not yet in the set joins it with the events of its phase.
    if (!changed || !c.watched) return;
    epoll_event event{};
    event.events = events;
    event.data.ptr = &c;
    if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event) != 0) closeConnection(c);
}

void PageServer::closeConnection(Connection& c) {
    dropAnswer(c);
    ::close(c.fd);  // also leaves the epoll set
    connections_.erase(c.self);
}

void PageServer::closeExpired() {
    const auto now = std::chrono::steady_clock::now();
    while (!connections_.empty() && connections_.front().deadline <= now) closeConnection(connections_.front());
    armExpiry();
}

void PageServer::armExpiry() {
    if (connections_.empty() || expiry_.isActive()) return;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(connections_.front().deadline - std::chrono::steady_clock::now());
    expiry_.start(std::max(wait, std::chrono::milliseconds(0)));
}

}  // namespace nembra
