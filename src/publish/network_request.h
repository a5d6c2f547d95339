// An upload to a weather network as plain data: the request a builder makes
// and the parts every builder shares. Plain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nembra {

struct NetworkRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // a POST when not empty
    std::string contentType;           // of the body
};

// A query value: letters, digits and - . _ ~ as they are, a blank as "+",
// every other byte "%XX" (upper-case hex).
std::string queryEscape(std::string_view text);

// "scheme://host:port" for the network's endpoint: `hostSetting` (host[:port],
// the `<key>_host` setting) when not empty, else `defaultHost`. Throws
// ConvertError naming `key` for a bad setting.
std::string endpointBase(std::string_view scheme, std::string_view key, const std::string& hostSetting,
                         std::string_view defaultHost, std::uint16_t defaultPort);

// The first line of an answer, trimmed and cut to 200 bytes: for the journal.
std::string answerLine(std::string_view body);

}  // namespace nembra
