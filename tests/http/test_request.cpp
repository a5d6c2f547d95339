/*
 * Tests the request helpers of http/request.h. requestIsComplete says whether a buffer holds a
 * finished GET or HEAD head. readRequestLine returns either a RequestLine, with headOnly, path and
 * query, or a RefusedRequest, with a status and a message. queryParameters turns a query string
 * into ordered, decoded pairs or a refusal. Each test runs a table of inputs and prints the
 * failing input with the assertion.
 */
#include <gtest/gtest.h>

#include "http/request.h"

using namespace nembra;

// A head counts only once its blank line has arrived and its method is GET or HEAD. A POST head
// stays incomplete even when finished, since a body may follow. An empty buffer, or a blank line
// with no request line before it, is never complete.
TEST(RequestEnd, OnlyAFinishedGetOrHeadHeadIsComplete) {
    struct Case {
        const char* request;
        bool complete;
    };
    const Case cases[] = {
        {"GET / HTTP/1.0\r\n\r\n", true},
        {"HEAD /?mode=2 HTTP/1.1\r\nHost: x\r\n\r\n", true},
        {"GET /?mode=", false},  // the head goes on in the next segment
        {"GET / HTTP/1.1\r\nHost: x\r\n", false},
        {"POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\n", false},  // a body may follow
        {"", false},
        {"\r\n\r\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(requestIsComplete(c.request), c.complete) << c.request;
}

// The query starts at the first '?', so "/a?b?c" gives path "/a" and query "b?c". A line ending in
// a bare "\n" is read as well as one ending in CRLF. HEAD sets headOnly.
TEST(RequestLine, GetAndHeadGiveTheirPathAndQuery) {
    const struct {
        const char* request;
        bool headOnly;
        const char* path;
        const char* query;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, "/", ""},
        {"HEAD /metrics HTTP/1.0\r\n\r\n", true, "/metrics", ""},
        {"GET /history.csv?from=2024-03-01&daily=1 HTTP/1.0\n", false, "/history.csv", "from=2024-03-01&daily=1"},
        {"GET /a?b?c HTTP/1.0\r\n", false, "/a", "b?c"},
    };
    for (const auto& c : cases) {
        const auto line = readRequestLine(c.request);
        ASSERT_TRUE(std::holds_alternative<RequestLine>(line)) << c.request;
        const auto& read = std::get<RequestLine>(line);
        EXPECT_EQ(read.headOnly, c.headOnly) << c.request;
        EXPECT_EQ(read.path, c.path) << c.request;
        EXPECT_EQ(read.query, c.query) << c.request;
    }
}

// Method names are case-sensitive: "get" is refused with 405 like POST. A line without a protocol,
// with one other than HTTP, or an empty line gives 400.
TEST(RequestLine, BadLinesAndOtherMethodsAreRefused) {
    const struct {
        const char* request;
        RefusedRequest expected;
    } cases[] = {
        {"POST /metrics HTTP/1.0\r\n", {405, "only GET and HEAD"}},
        {"get / HTTP/1.0\r\n", {405, "only GET and HEAD"}},
        {"GET /\r\n", {400, "bad request line"}},
        {"GET / FTP/1.0\r\n", {400, "bad request line"}},
        {"", {400, "bad request line"}},
    };
    for (const auto& c : cases) {
        const auto line = readRequestLine(c.request);
        ASSERT_TRUE(std::holds_alternative<RefusedRequest>(line)) << c.request;
        EXPECT_EQ(std::get<RefusedRequest>(line), c.expected) << c.request;
    }
}

TEST(QueryParameters, PairsAreDecodedInOrderAndBadOnesRefused) {
    // Empty pairs between "&&" are skipped and '+' becomes a space. A name without '=' gets an
    // empty value. Names are percent-decoded like values, so "%41" gives "A" and "%2b" gives "+".
    // The pairs keep their order in the query.
    const auto given = queryParameters("a=1&&b=x%20y+z&c&%41=%2b");
    ASSERT_TRUE(std::holds_alternative<QueryParameters>(given));
    EXPECT_EQ(std::get<QueryParameters>(given), (QueryParameters{{"a", "1"}, {"b", "x y z"}, {"c", ""}, {"A", "+"}}));
    EXPECT_EQ(std::get<RefusedRequest>(queryParameters("a=%zz")),
              (RefusedRequest{400, "bad percent-encoding in the query"}));
    // A cut-off escape such as "%4" is refused just like one with non-hex digits.
    EXPECT_EQ(std::get<RefusedRequest>(queryParameters("a=%4")),
              (RefusedRequest{400, "bad percent-encoding in the query"}));
    // A repeated name is refused instead of one of its values being kept.
    EXPECT_EQ(std::get<RefusedRequest>(queryParameters("from=1&from=2")),
              (RefusedRequest{400, "parameter from given twice"}));
}
