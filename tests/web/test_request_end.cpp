/*
 * Checks which raw request texts count as a complete request head: only a GET or HEAD whose head
 * ends in a blank line.
 */
#include <gtest/gtest.h>

#include "web/request_end.h"

using namespace nembra;

TEST(RequestEnd, OnlyAFinishedGetOrHeadHeadIsComplete) {
    struct Case { const char* request; bool complete; };
    // A finished POST head still counts as incomplete, and a bare blank line is no request.
    const Case cases[] = {
        {"GET / HTTP/1.0\r\n\r\n", true},
        {"HEAD /?mode=2 HTTP/1.1\r\nHost: x\r\n\r\n", true},
        {"GET /?mode=", false},                               // the head goes on in the next segment
        {"GET / HTTP/1.1\r\nHost: x\r\n", false},
        {"POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\n", false},  // a body may follow
        {"", false},
        {"\r\n\r\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(requestIsComplete(c.request), c.complete) << c.request;
}
