// The head that opens every answer of the two web pages: the status line
// ends in CR LF, the one header line in a bare LF, and the empty line in CR LF.
// There is no length: the page ends when the connection closes.
#pragma once

#include <string_view>

#include "core/cp1251.h"

namespace nembra {

inline constexpr std::string_view responseHead = "HTTP/1.0 200 OK\r\n" "Server: KALVORA\n" "\r\n"_cp;

}  // namespace nembra
