// What each channel sends for an alert, built as plain text: the push
// service's headers, the webhook's JSON and the e-mail. No I/O here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/alert.h"

namespace nembra {

// The text as it is when it is printable ASCII, else one RFC 2047
// encoded-word, "=?UTF-8?B?...?=" (mail headers and the push service's Title
// carry no raw UTF-8).
std::string encodedWord(std::string_view utf8);

// "2026-12-17T05:16:03Z".
std::string isoUtc(std::int64_t utcSeconds);

// "Thu, 17 Dec 2026 05:16:03 +0000", a mail's Date.
std::string mailDate(std::int64_t utcSeconds);

// The push service's headers, "Name: value" each: Title, Priority (1 to 5),
// Tags (apart by commas; none when there are none), and Authorization: Bearer
// when a token is given.
std::vector<std::string> ntfyHeaders(const Alert& alert, const std::string& token);

// {"kind","sensor","title","message","priority","tags","time"} on one line.
std::string webhookJson(const Alert& alert);

// The addresses of a comma-separated list, trimmed, empty ones left out.
std::vector<std::string> mailRecipients(std::string_view list);

struct MailHeading {
    std::string from;
    std::vector<std::string> to;
    std::int64_t utcSeconds = 0;  // the Date
    std::string messageId;        // "<...@...>"
};

// The whole message, CRLF line ends, the body's lines starting with a dot
// doubled as SMTP wants them.
std::string mailText(const Alert& alert, const MailHeading& heading);

}  // namespace nembra
