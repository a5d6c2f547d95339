/*
 * Runs one APRS-IS session over a non-blocking TCP socket. The constructor resolves the server,
 * tries each address in turn and fixes a single deadline 20 seconds after construction, which send
 * and loginAnswer share with the connect. waitFor polls in 200 ms slices so that a raised cancel
 * flag is seen between slices. Bytes read past the login answer line stay in pending_.
 */
#include "publish/targets/cwop/aprs_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/errors.h"

namespace nembra {

namespace {

constexpr long long kSessionMs = 20000;  // the whole session, connection included
constexpr int kSliceMs = 200;            // how often the cancel flag is looked at

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

AprsConnection::AprsConnection(const HostPort& server, const std::atomic<bool>& cancelled)
    : cancelled_(cancelled), deadlineMs_(nowMs() + kSessionMs) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(server.port);
    if (const int error = ::getaddrinfo(server.host.c_str(), port.c_str(), &hints, &found); error != 0)
        throw NetworkError("APRS-IS server " + server.text() + ": " + ::gai_strerror(error));
    // Stops at the first address whose connect completes with no socket error; a failed socket is
    // closed before the next address is tried.
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) continue;
        // A non-blocking connect usually returns EINPROGRESS. Writability before the deadline then
        // marks it finished, and SO_ERROR tells whether it succeeded.
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && waitFor(POLLOUT))) {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error == 0) break;
        }
        ::close(fd_);
        fd_ = -1;
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) throw NetworkError("APRS-IS server " + server.text() + ": no connection");
}

AprsConnection::~AprsConnection() {
    if (fd_ >= 0) ::close(fd_);
}

// True when the socket is ready before the session's deadline.
bool AprsConnection::waitFor(short events) {
    while (!cancelled_) {
        const long long left = deadlineMs_ - nowMs();
        if (left <= 0) return false;
        pollfd p{fd_, events, 0};
        // Waits for the shorter of the time left and one slice: with 450 ms left, the waits are
        // 200, 200, then 50.
        const int ready = ::poll(&p, 1, int(left < kSliceMs ? left : kSliceMs));
        if (ready > 0) return true;
        // An interrupted poll simply loops, as does an empty slice, so the cancel flag and the
        // deadline are checked again.
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

void AprsConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(POLLOUT)) throw NetworkError("APRS-IS: sending timed out");
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, so the error comes back as a
        // return value. A partial send advances sent, and the loop waits again.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw NetworkError(std::string("APRS-IS: sending failed: ") + std::strerror(errno));
        if (n > 0) sent += std::size_t(n);
    }
}

std::string AprsConnection::loginAnswer() {
    for (;;) {
        // Complete lines already buffered are checked first; each line before the login answer is
        // discarded.
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.starts_with("# logresp")) return line;
        }
        if (!waitFor(POLLIN)) throw NetworkError("APRS-IS: no login answer in time");
        char buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0) throw NetworkError("APRS-IS: the server closed the connection before its login answer");
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw NetworkError(std::string("APRS-IS: reading failed: ") + std::strerror(errno));
        if (n > 0) pending_.append(buffer, std::size_t(n));
        // Bounds the buffer: more than 8192 bytes without a login answer ends the session.
        if (pending_.size() > 8192) throw NetworkError("APRS-IS: no login answer");
    }
}

}  // namespace nembra
