// The listening socket of a port, made with the system's own calls: the
// station needs nothing of Qt Network to serve its pages, and its resident
// memory shows it (Qt Network brings Kerberos and proxy libraries along).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nembra {

// A non-blocking, close-on-exec TCP socket listening on `port` of the IPv4
// address `address` (every address when none), with SO_REUSEADDR and the
// given backlog. Port 0 takes a free one. Throws NetworkError:
// "cannot listen on port <port>: <reason>".
int openListeningSocket(std::uint16_t port, const std::optional<std::string>& address, int backlog);

// The port a listening socket is bound to; 0 when it cannot be read.
std::uint16_t boundPort(int socket);

// The reason for a failed bind or listen, as the station has always worded
// it; a refused low port adds how to allow it.
std::string listenFailure(std::uint16_t port, int error);

}  // namespace nembra
