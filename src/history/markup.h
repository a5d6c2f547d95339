// Escaping for the texts the history writes into HTML, SVG and JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nembra {

// & < > " ' as character references.
std::string escapeHtml(std::string_view text);

// "17.12.2026 08:15": a UTC instant in local time, to the minute.
std::string localStamp(std::int64_t utcSeconds);

// A JSON string literal, quotes included; the text is UTF-8.
std::string jsonStringLiteral(std::string_view text);

}  // namespace nembra
