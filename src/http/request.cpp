/*
 * Reads the bytes handed to a page: whether the request head has ended, the parts of the request
 * line, and the query's name=value pairs. readRequestLine returns views into the request text, and
 * its query view is what queryParameters splits and percent-decodes into owned strings.
 */
#include "http/request.h"

#include <optional>

namespace nembra {

namespace {

// Returns -1 for anything that is not a hex digit, so callers test for >= 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass, so "a%2Bb" gives "a+b" while "a+b" gives "a b". A '%' without two hex
// digits after it refuses the whole text.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else if (i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

bool requestIsComplete(std::string_view request) {
    // A request with a body, or with any bytes after the empty line, counts as incomplete.
    return (request.starts_with("GET ") || request.starts_with("HEAD ")) && request.ends_with("\r\n\r\n");
}

std::variant<RequestLine, RefusedRequest> readRequestLine(std::string_view request) {
    const std::string_view line = request.substr(0, request.find_first_of("\r\n"));
    const std::size_t space = line.find(' ');
    // With no first space, the second stays npos and the line is refused. For "GET / HTTP/1.1",
    // space is 3 and second is 5, so the target is "/".
    const std::size_t second = space == std::string_view::npos ? space : line.find(' ', space + 1);
    // rfind at position 0 tests that the rest begins with "HTTP/".
    if (second == std::string_view::npos || line.substr(second + 1).rfind("HTTP/", 0) != 0)
        return RefusedRequest{400, "bad request line"};
    const std::string_view method = line.substr(0, space);
    if (method != "GET" && method != "HEAD") return RefusedRequest{405, "only GET and HEAD"};
    const std::string_view target = line.substr(space + 1, second - space - 1);
    const std::size_t question = target.find('?');
    return RequestLine{method == "HEAD", target.substr(0, question),
                       question == std::string_view::npos ? std::string_view() : target.substr(question + 1)};
}

std::variant<QueryParameters, RefusedRequest> queryParameters(std::string_view query) {
    QueryParameters found;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Skips the empty pairs of "a=1&&b=2" or of a trailing '&'.
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const auto name = percentDecoded(pair.substr(0, eq));
        // A name without '=' gets an empty value.
        const auto value = percentDecoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!name || !value) return RefusedRequest{400, "bad percent-encoding in the query"};
        // Compares decoded names, so "a" and "%61" count as the same name.
        for (const auto& [seen, _] : found)
            if (seen == *name) return RefusedRequest{400, "parameter " + *name + " given twice"};
        found.emplace_back(*name, *value);
    }
    return found;
}

}  // namespace nembra
