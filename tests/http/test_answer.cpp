// The answers' bytes where they are built for every port: error reasons that
// echo a client's bytes stay valid UTF-8, and the busy answer's head.
#include <gtest/gtest.h>

#include "http/answer.h"

using namespace nembra;

namespace {

std::string body(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

}  // namespace

TEST(ErrorAnswer, TheReasonIsOneLineOfValidUtf8WhateverBytesItEchoes) {
    const struct {
        const char* reason;
        const char* line;
    } cases[] = {
        {"unknown parameter \xFF\xFE", "unknown parameter %FF%FE"},
        {"unknown parameter \xD0\xB4\xD0\xB0", "unknown parameter \xD0\xB4\xD0\xB0"},  // Cyrillic stays
        {"\xF0\x9F\x8C\xA1 \xE2\x84\x83", "\xF0\x9F\x8C\xA1 \xE2\x84\x83"},            // four and three bytes
        {"\xC0\xAF \xE0\x80\xAF", "%C0%AF %E0%80%AF"},                                 // overlong
        {"\xED\xA0\x80", "%ED%A0%80"},                                                 // a surrogate
        {"\xF4\x90\x80\x80", "%F4%90%80%80"},                                          // above U+10FFFF
        {"cut \xE2\x84", "cut %E2%84"},
        {"\x80 stray", "%80 stray"},
        {"\xD0\xD0\xB4", "%D0\xD0\xB4"},  // a lead byte without its continuation
        {"tab\there\r\n", "tab?here??"},
    };
    for (const auto& c : cases) {
        const std::string answer = errorAnswer(400, c.reason);
        EXPECT_TRUE(answer.starts_with("HTTP/1.0 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"));
        EXPECT_EQ(body(answer), std::string(c.line) + "\n") << c.reason;
    }
}

TEST(BusyAnswer, A503WithRetryAfterAndNoBodyForHead) {
    const std::string head =
        "HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
        "Retry-After: 7\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(busyAnswer(std::chrono::seconds(7), "busy"), head + "busy\n");
    EXPECT_EQ(busyAnswer(std::chrono::seconds(7), "busy", true), head);
}
