// Whole HTTP/1.0 answers of the history port: status line, Content-Type,
// Content-Length, and the body unless the request was HEAD.
#pragma once

#include <string>
#include <string_view>

namespace nembra {

std::string httpAnswer(int status, std::string_view contentType, std::string_view body, bool headOnly = false);

// A 4xx or 5xx answer with a one-line reason as plain text; control
// characters in the reason become '?'.
std::string errorAnswer(int status, std::string_view reason, bool headOnly = false);

}  // namespace nembra
