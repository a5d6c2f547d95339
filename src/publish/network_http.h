// One request to a weather network on a libcurl handle of its own, with the
// answer's status and body whatever the status: the network's own texts
// decide what an answer means. Short timeouts, so a stalled network costs
// its own worker a bounded wait and nothing else.
#pragma once

#include <atomic>
#include <string>

#include "publish/network_request.h"

namespace nembra {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// Throws NetworkError when the connection or the TLS handshake fails, on a
// timeout and when `cancelled` turns true. `caFile`: a CA bundle; empty for
// the system's store. The message names the URL without its query.
HttpAnswer networkExchange(const NetworkRequest& request, const std::string& caFile,
                           const std::atomic<bool>& cancelled);

inline constexpr long kNetworkTimeoutSeconds = 20;

}  // namespace nembra
