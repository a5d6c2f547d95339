#include "http/answer.h"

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

}  // namespace

std::string httpAnswer(int status, std::string_view contentType, std::string_view body, bool headOnly) {
    std::string answer;
    answer.reserve(160 + (headOnly ? 0 : body.size()));
    answer.append("HTTP/1.0 ").append(statusText(status)).append("\r\n");
    answer.append("Content-Type: ").append(contentType).append("\r\n");
    answer.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    if (status == 405) answer.append("Allow: GET, HEAD\r\n");
    answer.append("Cache-Control: no-store\r\nConnection: close\r\n\r\n");
    if (!headOnly) answer.append(body);
    return answer;
}

std::string errorAnswer(int status, std::string_view reason, bool headOnly) {
    std::string line(reason);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return httpAnswer(status, "text/plain; charset=utf-8", line + "\n", headOnly);
}

}  // namespace nembra
