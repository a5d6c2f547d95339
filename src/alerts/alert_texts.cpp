/*
 * Turns an alert into the text each channel sends: push headers, a webhook JSON object, and a
 * plain-text mail with its recipient list. Titles pass through oneLine and, unless printable
 * ASCII, encodedWord, which splits UTF-8 into base64 encoded-words. Priorities are clamped to 1..5
 * in headers and JSON alike. Times are formatted from UTC seconds by isoUtc, which mailDate reuses
 * for the mail Date header.
 */
#include "alerts/alert_texts.h"

#include <algorithm>
#include <cstdio>

#include "core/clock.h"

namespace nembra {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each 3-byte block gives four 6-bit digits; a short last block emits n+1 digits and pads with
// "=", so "Ma" becomes "TWE=".
std::string base64(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t block = 0;
        for (std::size_t k = 0; k < 3; ++k)
            block = (block << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(block >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// An empty text counts as printable, so encodedWord returns it unencoded.
bool printableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Control characters would end a header line: a title is one line.
std::string oneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string joined(const std::vector<std::string>& items, std::string_view between) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : std::string(between)) + item;
    return out;
}

int clampedPriority(int priority) { return std::clamp(priority, 1, 5); }

std::string trimmed(std::string_view text) {
    // Only spaces and tabs are trimmed; an all-blank text gives an empty string.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The body with CRLF line ends and a leading dot doubled.
std::string mailBody(std::string_view message) {
    std::string body;
    std::size_t start = 0;
    // The loop runs while start is at most the size, so a message ending in a newline gets a last
    // empty line and an empty message gives one CRLF; "a\n.b" becomes "a\r\n..b\r\n".
    while (start <= message.size()) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        std::string line(message.substr(start, end - start));
        // A CR before the LF is dropped so CRLF input is not doubled.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        body += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
        start = end + 1;
    }
    return body;
}

}  // namespace

std::string encodedWord(std::string_view utf8) {
    if (printableAscii(utf8)) return std::string(utf8);
    // An encoded-word is at most 75 characters: 45 bytes each, never cutting
    // a character, the words apart by a space (which the reader drops).
    std::string words;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = std::min(start + 45, utf8.size());
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        words += (words.empty() ? "" : " ") + ("=?UTF-8?B?" + base64(utf8.substr(start, end - start)) + "?=");
        start = end;
    }
    return words;
}

std::string isoUtc(std::int64_t utcSeconds) {
    const LocalTime t = utcCalendarAt(utcSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string mailDate(std::int64_t utcSeconds) {
    static constexpr const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // 1970-01-01: Thu
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string iso = isoUtc(utcSeconds);  // yyyy-mm-ddThh:mm:ssZ
    // Floor division, so a second before the epoch falls on day -1 and the index wraps to Wed; day
    // 4 is Mon.
    const std::int64_t days = utcSeconds >= 0 ? utcSeconds / 86400 : (utcSeconds - 86399) / 86400;
    const int weekday = static_cast<int>(((days % 7) + 7) % 7);
    const int month = std::stoi(iso.substr(5, 2));
    // stoi drops the leading zero of the day, giving "5" rather than "05".
    return std::string(kDays[weekday]) + ", " + std::to_string(std::stoi(iso.substr(8, 2))) + " " + kMonths[month - 1] +
           " " + iso.substr(0, 4) + " " + iso.substr(11, 8) + " +0000";
}

std::vector<std::string> ntfyHeaders(const Alert& alert, const std::string& token) {
    std::vector<std::string> headers{"Title: " + encodedWord(oneLine(alert.title)),
                                     "Priority: " + std::to_string(clampedPriority(alert.priority))};
    // No tags means no Tags header, and an empty token means no Authorization header.
    if (!alert.tags.empty()) headers.push_back("Tags: " + joined(alert.tags, ","));
    if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
    return headers;
}

std::string webhookJson(const Alert& alert) {
    std::vector<std::string> tags;
    for (const std::string& tag : alert.tags) tags.push_back(jsonString(tag));
    return "{\"kind\":" + jsonString(alertKindName(alert.kind)) + ",\"sensor\":" + jsonString(alert.sensor) +
           ",\"title\":" + jsonString(alert.title) + ",\"message\":" + jsonString(alert.message) +
           ",\"priority\":" + std::to_string(clampedPriority(alert.priority)) + ",\"tags\":[" + joined(tags, ",") +
           "],\"time\":" + jsonString(isoUtc(alert.utcSeconds)) + "}";
}

std::vector<std::string> mailRecipients(std::string_view list) {
    std::vector<std::string> addresses;
    std::size_t start = 0;
    // Same loop as mailBody: "a, ,b," splits into a, an empty part, b and an empty part; the empty
    // ones are dropped, leaving two.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        std::string address = trimmed(list.substr(start, end - start));
        if (!address.empty()) addresses.push_back(std::move(address));
        start = end + 1;
    }
    return addresses;
}

std::string mailText(const Alert& alert, const MailHeading& heading) {
    // Header lines end in CRLF and a blank line parts them from the dot-stuffed body.
    return "From: " + heading.from + "\r\nTo: " + joined(heading.to, ", ") +
           "\r\nSubject: " + encodedWord(oneLine(alert.title)) + "\r\nDate: " + mailDate(heading.utcSeconds) +
           "\r\nMessage-ID: " + heading.messageId +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
           "8bit\r\n\r\n" +
           mailBody(alert.message);
}

}  // namespace nembra
