// Whether a client has sent all it is going to send on a connection, judged
// from the bytes of its first read. The page server closes such a connection
// as soon as the answer is out; any other it keeps until the client closes,
// since closing with request bytes still on their way makes the kernel reset
// the connection and the client may lose the end of the page.
#pragma once

#include <string_view>

namespace nembra {

// A GET or HEAD request whose head has ended with an empty line.
bool requestIsComplete(std::string_view request);

}  // namespace nembra
