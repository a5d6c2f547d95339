/*
 * Turns text into forms that can be embedded in pages: escapeHtml swaps the five markup characters
 * for character references, jsonStringLiteral quotes text and escapes quotes, backslashes and
 * control bytes, and localStamp renders a UTC instant as local "day.month.year hours:minutes".
 */
#include "history/markup.h"

#include <cstdio>

#include "core/clock.h"

namespace nembra {

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string jsonStringLiteral(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // The unsigned cast lets UTF-8 bytes of 0x80 and above pass through unchanged instead of
        // comparing as negative and counting as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(byte));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string localStamp(std::int64_t utcSeconds) {
    const LocalTime t = localTimeAt(utcSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
    return text;
}

}  // namespace nembra
