// Reading a request: its request line (method, path, query), its query
// parameters, and whether its head has ended.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nembra {

// Whether a client has sent all it is going to send on a connection, judged
// from the bytes of its first read: a GET or HEAD request whose head has
// ended with an empty line. The page server closes such a connection as soon
// as the answer is out; any other it keeps until the client closes, since
// closing with request bytes still on their way makes the kernel reset the
// connection and the client may lose the end of the page.
bool requestIsComplete(std::string_view request);

// A request that gets an error answer: 400 (the reason says what is wrong),
// 404 (no such path) or 405 (not GET or HEAD).
struct RefusedRequest {
    int status = 400;
    std::string reason;  // one line, ASCII

    bool operator==(const RefusedRequest&) const = default;
};

// The request line of a GET or HEAD request; views into the request text.
struct RequestLine {
    bool headOnly = false;  // HEAD: the head of the answer without its body
    std::string_view path;
    std::string_view query;  // after '?', still percent-encoded; empty when none
};

// "METHOD target HTTP/x.y" up to the first CR or LF: 400 when it is not
// one, 405 for a method other than GET and HEAD.
std::variant<RequestLine, RefusedRequest> readRequestLine(std::string_view request);

// The name=value pairs of a query, percent-decoded ('+' is a blank), in
// order; empty pairs are skipped. 400 for bad percent-encoding or a name
// given twice.
using QueryParameters = std::vector<std::pair<std::string, std::string>>;
std::variant<QueryParameters, RefusedRequest> queryParameters(std::string_view query);

}  // namespace nembra
