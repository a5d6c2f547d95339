// A short APRS-IS session over TCP: connect, log in, read the server's
// login answer, send one packet, close. Every wait is bounded and gives up
// when `cancelled` turns true.
#pragma once

#include <atomic>
#include <string>

#include "core/host_port.h"

namespace nembra {

class AprsConnection {
public:
    // Throws NetworkError when the connection cannot be made in time.
    AprsConnection(const HostPort& server, const std::atomic<bool>& cancelled);
    ~AprsConnection();
    AprsConnection(const AprsConnection&) = delete;
    AprsConnection& operator=(const AprsConnection&) = delete;

    // Throws NetworkError on a failure or a timeout.
    void send(const std::string& bytes);
    // The next line starting "# logresp", server comments before it skipped;
    // throws NetworkError when none comes in time.
    std::string loginAnswer();

private:
    bool waitFor(short events);

    int fd_ = -1;
    std::string pending_;
    const std::atomic<bool>& cancelled_;
    long long deadlineMs_ = 0;
};

}  // namespace nembra
