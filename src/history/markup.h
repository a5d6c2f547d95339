// Escaping for the texts the history writes into HTML, SVG and JSON.
#pragma once

#include <string>
#include <string_view>

namespace nembra {

// & < > " ' as character references.
std::string escapeHtml(std::string_view text);

// A JSON string literal, quotes included; the text is UTF-8.
std::string jsonStringLiteral(std::string_view text);

}  // namespace nembra
