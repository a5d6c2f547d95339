// The channels' texts: the push headers, the webhook's JSON and the e-mail,
// each with a non-ASCII title and quotes, which is where they go wrong.
#include <gtest/gtest.h>

#include "alerts/alert_texts.h"

namespace nembra {
namespace {

// "Заморозок" (frost), 9 Cyrillic letters, 18 bytes of UTF-8.
const std::string kFrost = "\xD0\x97\xD0\xB0\xD0\xBC\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB7\xD0\xBE\xD0\xBA";

// A fixed alert whose title holds double quotes and whose message holds a non-ASCII byte pair and
// a line feed, which are the cases the encoders must escape; each test overwrites only the fields
// it varies.
Alert sample() {
    Alert alert;
    alert.kind = AlertKind::below;
    alert.sensor = "garden";
    alert.title = "Frost \"tonight\"";
    alert.message =
        "Minimum -3.2 \xC2\xB0"
        "C\nCover the plants";
    alert.priority = 4;
    alert.tags = {"snowflake", "warning"};
    alert.utcSeconds = 1797484563;  // 2026-12-17 05:16:03 UTC
    return alert;
}

// The bytes of one encoded-word's base64 text (the decoder a reader uses).
std::string decodeWords(const std::string& words) {
    // Decodes every encoded word in `words` and joins their bytes, dropping any plain text between
    // them. The prefix "=?UTF-8?B?" is 10 characters, hence the offsets of 10. Each base64
    // character shifts 6 bits into `block`, and once 8 or more bits are pending the top 8 of them
    // become a byte. For example, "0J" gives 52 and 9, so (52 << 6 | 9) >> 4 = 208 = 0xD0, the
    // first byte of kFrost.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::size_t at = 0;
    while ((at = words.find("=?UTF-8?B?", at)) != std::string::npos) {
        const std::size_t end = words.find("?=", at + 10);
        const std::string b64 = words.substr(at + 10, end - at - 10);
        std::uint32_t block = 0;
        int bits = 0;
        for (const char c : b64) {
            // Padding ends the word; the bits still pending are fewer than 8 and are dropped.
            if (c == '=') break;
            block = (block << 6) | static_cast<std::uint32_t>(alphabet.find(c));
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes += static_cast<char>((block >> bits) & 0xFF);
            }
        }
        // Skips the two-character "?=" so the next search starts after this word.
        at = end + 2;
    }
    return bytes;
}

TEST(EncodedWord, AsciiStaysAndUtf8IsEncodedIntoShortWholeCharacterWords) {
    // Plain ASCII, even a two-character text, comes back unchanged; the 18 bytes of kFrost fit one
    // word.
    EXPECT_EQ(encodedWord("Frost tonight"), "Frost tonight");
    EXPECT_EQ(encodedWord("ab"), "ab");
    EXPECT_EQ(encodedWord(kFrost), "=?UTF-8?B?0JfQsNC80L7RgNC+0LfQvtC6?=");
    // Long: several words, none over 75 characters, no character cut in two.
    const std::string longTitle = kFrost + " " + kFrost + " " + kFrost + " a";
    const std::string words = encodedWord(longTitle);
    // The round trip proves that the words together carry every byte, spaces included.
    EXPECT_EQ(decodeWords(words), longTitle);
    std::size_t start = 0;
    int count = 0;
    // `start <= words.size()` lets the loop visit the last word, which has no space after it;
    // clamping `space` to the size then makes `start` pass the end.
    for (std::size_t space; start <= words.size(); start = space + 1, ++count) {
        space = std::min(words.find(' ', start), words.size());
        const std::string word = words.substr(start, space - start);
        EXPECT_LE(word.size(), 75u) << word;
        const std::string bytes = decodeWords(word);
        // A UTF-8 continuation byte has the form 10xxxxxx, so a first byte masked with 0xC0 that
        // equals 0x80 means a character was split across two words.
        EXPECT_NE(static_cast<unsigned char>(bytes.front()) & 0xC0, 0x80u) << "a word starts inside a character";
    }
    // More than one word shows the encoder split the long title rather than emitting one oversized
    // word.
    EXPECT_GT(count, 1);
}

TEST(AlertTime, IsoAndMailDatesOfUtcInstants) {
    struct Case {
        std::int64_t seconds;
        const char* iso;
        const char* mail;
    };
    // The cases are the epoch, a leap day of a year divisible by 400, and a last second near the
    // end of the range; the mail form writes the day without a leading zero.
    for (const Case& c : {Case{0, "1970-01-01T00:00:00Z", "Thu, 1 Jan 1970 00:00:00 +0000"},
                          Case{1797484563, "2026-12-17T05:16:03Z", "Thu, 17 Dec 2026 05:16:03 +0000"},
                          Case{951782400, "2000-02-29T00:00:00Z", "Tue, 29 Feb 2000 00:00:00 +0000"},
                          Case{4102444799, "2099-12-31T23:59:59Z", "Thu, 31 Dec 2099 23:59:59 +0000"}}) {
        EXPECT_EQ(isoUtc(c.seconds), c.iso);
        EXPECT_EQ(mailDate(c.seconds), c.mail);
    }
}

TEST(NtfyHeaders, TitlePriorityTagsAndTheTokenOnlyWhenSet) {
    struct Case {
        const char* name;
        std::string title;
        int priority;
        std::vector<std::string> tags;
        std::string token;
        std::vector<std::string> headers;
    };
    // The expected vectors fix the header order as Title, Priority, Tags, Authorization. A header
    // is absent when there are no tags or the token is empty, priority is clamped to 1..5 (9 gives
    // 5, 0 gives 1), and a line feed in the title becomes a space.
    const std::vector<Case> cases{
        {"plain",
         "Frost \"tonight\"",
         4,
         {"snowflake", "warning"},
         "",
         {"Title: Frost \"tonight\"", "Priority: 4", "Tags: snowflake,warning"}},
        {"token, no tags", "Lost", 3, {}, "tk_1", {"Title: Lost", "Priority: 3", "Authorization: Bearer tk_1"}},
        {"utf-8 title",
         kFrost,
         5,
         {"a"},
         "",
         {"Title: =?UTF-8?B?0JfQsNC80L7RgNC+0LfQvtC6?=", "Priority: 5", "Tags: a"}},
        {"priority clamped, newline kept out", "a\nb", 9, {}, "", {"Title: a b", "Priority: 5"}},
        {"priority at least 1", "x", 0, {}, "", {"Title: x", "Priority: 1"}},
    };
    for (const Case& c : cases) {
        // Each case starts from sample(), so only title, priority and tags differ from case to
        // case.
        Alert alert = sample();
        alert.title = c.title;
        alert.priority = c.priority;
        alert.tags = c.tags;
        EXPECT_EQ(ntfyHeaders(alert, c.token), c.headers) << c.name;
    }
}

TEST(WebhookJson, EveryFieldEscapedAsJsonWants) {
    // The keys come in a fixed order, and time is the ISO form of utcSeconds; quotes and line
    // feeds are escaped, while non-ASCII bytes pass through as they are.
    EXPECT_EQ(webhookJson(sample()),
              "{\"kind\":\"below\",\"sensor\":\"garden\",\"title\":\"Frost \\\"tonight\\\"\","
              "\"message\":\"Minimum -3.2 \xC2\xB0"
              "C\\nCover the plants\",\"priority\":4,"
              "\"tags\":[\"snowflake\",\"warning\"],\"time\":\"2026-12-17T05:16:03Z\"}");
    struct Case {
        std::string title;
        std::string json;
    };
    for (const Case& c : {Case{"back\\slash", "\"back\\\\slash\""}, Case{"tab\there\r", "\"tab\\there\\r\""},
                          Case{std::string("bell\x07", 5), "\"bell\\u0007\""}, Case{kFrost, "\"" + kFrost + "\""}}) {
        Alert alert = sample();
        alert.title = c.title;
        // With tags and sensor emptied, the output must still hold an empty string and an empty
        // array rather than omitting the keys.
        alert.tags.clear();
        alert.sensor.clear();
        const std::string json = webhookJson(alert);
        EXPECT_NE(json.find("\"title\":" + c.json + ","), std::string::npos) << json;
        EXPECT_NE(json.find("\"sensor\":\"\",\"title\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"tags\":[]"), std::string::npos) << json;
    }
}

TEST(MailRecipients, CommaSeparatedTrimmedWithoutEmptyOnes) {
    // Splits on commas, trims spaces around each address and drops empty entries, so " , " gives
    // an empty list.
    EXPECT_EQ(mailRecipients("a@x.org"), std::vector<std::string>{"a@x.org"});
    EXPECT_EQ(mailRecipients(" a@x.org , b@y.org,,c@z.org "),
              (std::vector<std::string>{"a@x.org", "b@y.org", "c@z.org"}));
    EXPECT_TRUE(mailRecipients(" , ").empty());
}

TEST(MailText, HeadersEncodedSubjectAndADotStuffedCrlfBody) {
    Alert alert = sample();
    alert.title = kFrost + " \"tonight\"";
    // The body mixes LF and CRLF endings and has a line starting with a dot, to show that every
    // line ends in CRLF and that a leading dot is doubled as SMTP requires.
    alert.message = "line one\n.starts with a dot\r\nlast";
    const MailHeading heading{"station@x.org", {"a@x.org", "b@y.org"}, 1797484563, "<1.2@nembra>"};
    EXPECT_EQ(mailText(alert, heading),
              "From: station@x.org\r\n"
              "To: a@x.org, b@y.org\r\n"
              "Subject: " +
                  encodedWord(kFrost + " \"tonight\"") +
                  "\r\n"
                  "Date: Thu, 17 Dec 2026 05:16:03 +0000\r\n"
                  "Message-ID: <1.2@nembra>\r\n"
                  "MIME-Version: 1.0\r\n"
                  "Content-Type: text/plain; charset=utf-8\r\n"
                  "Content-Transfer-Encoding: 8bit\r\n"
                  "\r\n"
                  "line one\r\n"
                  "..starts with a dot\r\n"
                  "last\r\n");
    // The Subject's encoded words decode back to the exact title, quotes included.
    EXPECT_EQ(decodeWords(encodedWord(kFrost + " \"tonight\"")), kFrost + " \"tonight\"");
}

}  // namespace
}  // namespace nembra
