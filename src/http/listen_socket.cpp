/*
 * Opens IPv4 listening sockets with POSIX calls and words their failures. openListeningSocket()
 * fills in the address and creates a non-blocking, close-on-exec socket, then binds and listens.
 * It turns every failure into a NetworkError worded by listenFailure(). boundPort() reads the port
 * back, which is the only way to learn the port picked when port 0 was asked for.
 */
#include "http/listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace nembra {

namespace {

std::string reasonText(int error) {
    // Known errno values get the station's own wording; any other falls back to strerror.
    switch (error) {
        case EADDRINUSE: return "The bound address is already in use";
        case EACCES:
        case EPERM: return "The address is protected";
        case EADDRNOTAVAIL: return "The address is not available";
        default: return std::strerror(error);
    }
}

}  // namespace

std::string listenFailure(std::uint16_t port, int error) {
    std::string text = "cannot listen on port " + std::to_string(port) + ": " + reasonText(error);
    if (error == EACCES || error == EPERM)
        text += " (ports below 1024 need the CAP_NET_BIND_SERVICE capability, or set another port in settings.ini)";
    return text;
}

int openListeningSocket(std::uint16_t port, const std::optional<std::string>& address, int backlog) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    // An address that does not parse is reported as not available, before any socket is made.
    if (address && ::inet_pton(AF_INET, address->c_str(), &where.sin_addr) != 1)
        throw NetworkError(listenFailure(port, EADDRNOTAVAIL));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw NetworkError(listenFailure(port, errno));
    // A restarted station takes its port back while old connections linger
    // in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, backlog) != 0) {
        // errno is saved first because close() may overwrite it.
        const int error = errno;
        ::close(fd);
        throw NetworkError(listenFailure(port, error));
    }
    return fd;
}

std::uint16_t boundPort(int socket) {
    sockaddr_in where{};
    socklen_t size = sizeof where;
    // A failed getsockname gives 0, which a listening socket never reports as its port.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&where), &size) != 0) return 0;
    return ntohs(where.sin_port);
}

}  // namespace nembra
