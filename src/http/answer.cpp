#include "http/answer.h"

#include <cstdio>

namespace nembra {

namespace {

std::string_view statusText(int status) {
    switch (status) {
        case 200: return "200 OK";
        case 400: return "400 Bad Request";
        case 404: return "404 Not Found";
        case 405: return "405 Method Not Allowed";
        case 503: return "503 Service Unavailable";
        default: return "500 Internal Server Error";
    }
}

// `extraHeaders`: whole header lines, each ending in CR LF.
std::string answerWith(int status, std::string_view contentType, std::string_view body, bool headOnly,
                       std::string_view extraHeaders) {
    std::string answer;
    answer.reserve(160 + extraHeaders.size() + (headOnly ? 0 : body.size()));
    answer.append("HTTP/1.0 ").append(statusText(status)).append("\r\n");
    answer.append("Content-Type: ").append(contentType).append("\r\n");
    answer.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    if (status == 405) answer.append("Allow: GET, HEAD\r\n");
    answer.append(extraHeaders);
    answer.append("Cache-Control: no-store\r\nConnection: close\r\n\r\n");
    if (!headOnly) answer.append(body);
    return answer;
}

bool continuation(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when
// the bytes there are none: a stray continuation byte, a cut sequence, an
// overlong form, a surrogate or a code point above U+10FFFF.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (at + 1 >= text.size()) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!continuation(text, at + k)) return 0;
    return length;
}

// One line of valid UTF-8: control characters become '?', and each byte
// that is not part of a well-formed sequence is written as %XX, so a reason
// that echoes a decoded query value keeps what the client sent.
std::string plainLine(std::string_view reason) {
    std::string line;
    line.reserve(reason.size());
    for (std::size_t at = 0; at < reason.size();) {
        const auto byte = static_cast<unsigned char>(reason[at]);
        if (byte < 0x20 || byte == 0x7F) {
            line.push_back('?');
            ++at;
        } else if (const std::size_t length = sequenceLength(reason, at)) {
            line.append(reason.substr(at, length));
            at += length;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            line.append(escaped, 3);
            ++at;
        }
    }
    return line;
}

}  // namespace

std::string httpAnswer(int status, std::string_view contentType, std::string_view body, bool headOnly) {
    return answerWith(status, contentType, body, headOnly, {});
}

std::string errorAnswer(int status, std::string_view reason, bool headOnly) {
    return httpAnswer(status, "text/plain; charset=utf-8", plainLine(reason) + "\n", headOnly);
}

std::string busyAnswer(std::chrono::seconds retryAfter, std::string_view reason, bool headOnly) {
    const std::string retry = "Retry-After: " + std::to_string(retryAfter.count()) + "\r\n";
    return answerWith(503, "text/plain; charset=utf-8", plainLine(reason) + "\n", headOnly, retry);
}

}  // namespace nembra
