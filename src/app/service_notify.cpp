/*
 * Sends one state message as a datagram to the Unix socket that NOTIFY_SOCKET names, opening and
 * closing a socket on each call; an unusable name or a short send gives false.
 */
#include "app/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace nembra {

namespace {

// "/run/systemd/notify", or "@name" for the abstract namespace.
bool socketAddress(const char* name, sockaddr_un& address, socklen_t& length) {
    const std::size_t size = std::strlen(name);
    if (size < 2 || size >= sizeof address.sun_path || (name[0] != '/' && name[0] != '@')) return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name, size);
    // A leading '@' becomes a NUL byte, which puts the name in the abstract namespace.
    if (name[0] == '@') address.sun_path[0] = '\0';
    // The length counts only the name's bytes, with no terminator: "@ab" gives the path's offset
    // plus 3.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
    return true;
}

}  // namespace

bool notifyServiceManager(const std::string& state) {
    const char* name = std::getenv("NOTIFY_SOCKET");
    sockaddr_un address;
    socklen_t length = 0;
    if (!name || !socketAddress(name, address, length)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const ssize_t sent =
        ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
    return sent == static_cast<ssize_t>(state.size());
}

}  // namespace nembra
