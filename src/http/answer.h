// Every answer the station's ports give: the status line, the head and the
// body, built here and nowhere else.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/cp1251.h"

namespace nembra {

// The head that opens every answer of the thermometer and camera pages: the
// status line ends in CR LF, the one header line in a bare LF, and the empty
// line in CR LF. There is no length: the page ends when the connection
// closes. Browsers and scripts of the station's users expect these bytes.
inline constexpr std::string_view responseHead =
    "HTTP/1.0 200 OK\r\n"
    "Server: KALVORA\n"
    "\r\n"_cp;

// An HTTP/1.0 answer with Content-Type and Content-Length (the body's length
// also when the request was HEAD and the body is left out), uncached, ending
// at the close. 405 also names the methods allowed.
std::string httpAnswer(int status, std::string_view contentType, std::string_view body, bool headOnly = false);

// A 4xx or 5xx answer with a one-line reason as plain text in UTF-8 (the
// reason may echo a percent-decoded query value, any bytes at all): control
// characters become '?', and each byte that is not part of well-formed UTF-8
// is written as %XX.
std::string errorAnswer(int status, std::string_view reason, bool headOnly = false);

// A 503 for a server too busy to build the answer, as errorAnswer() does,
// with Retry-After.
std::string busyAnswer(std::chrono::seconds retryAfter, std::string_view reason, bool headOnly = false);

}  // namespace nembra
