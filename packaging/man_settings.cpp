/*
 * Builds the SETTINGS section of the manual page in roff from a list of setting keys and splices
 * it into a page template. roffText escapes registry text and turns each byte above ASCII into a
 * \[uXXXX] character name. keyParagraph makes one tagged paragraph per key. manSettingsSection
 * puts a .fchar fallback for each name used ahead of the paragraphs, and withSettingsSection swaps
 * the template's marker line for the result.
 */
#include "man_settings.h"

#include <cstdio>
#include <set>

#include "core/cp1251.h"
#include "core/errors.h"

namespace nembra {

namespace {

// Four hex digits at least: U+0416 becomes \[u0416].
std::string unicodeName(char32_t point) {
    char name[16];
    std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(point));
    return name;
}

std::string defaultText(const SettingKey& key) {
    return key.defaultValue.empty() ? "empty" : "\\fB" + roffText(key.defaultValue) + "\\fR";
}

std::string keyParagraph(const SettingKey& key) {
    // The name goes in a quoted .B argument; roffText turns any double quote into \(dq, so it
    // cannot end the argument early.
    std::string text = ".TP\n.B \"" + roffText(key.name) + "\"\n";
    text += roffText(key.meaning) + ".\n.br\n";
    text += "Default: " + defaultText(key) + ", ";
    text += key.defaultLine == DefaultLine::yes ? "one of the default lines.\n" : "not among the default lines.\n";
    return text;
}

// A terminal without a character (man in the C locale) shows "?" for it,
// instead of nothing and a warning.
std::string fallbacks(const std::string& body) {
    std::set<std::string> names;
    // Each \[u...] name is kept once and in sorted order, since the set drops duplicates.
    for (std::size_t at = body.find("\\[u"); at != std::string::npos; at = body.find("\\[u", at + 1))
        names.insert(body.substr(at, body.find(']', at) + 1 - at));
    std::string text;
    for (const std::string& name : names) text += ".fchar " + name + " ?\n";
    return text;
}

}  // namespace

std::string roffText(std::string_view cp1251) {
    std::string text;
    // \& is a zero-width character, so text starting with "." or "'" is not taken as a request;
    // only the start of the whole string is checked.
    if (!cp1251.empty() && (cp1251.front() == '.' || cp1251.front() == '\'')) text += "\\&";
    for (const char c : cp1251) {
        switch (c) {
            case '\\': text += "\\e"; break;
            case '-': text += "\\-"; break;
            case '"': text += "\\(dq"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x80)
                    text += c;
                else
                    text += unicodeName(cp1251ToUnicode(static_cast<unsigned char>(c)));
        }
    }
    return text;
}

std::string manSettingsSection(std::span<const SettingKey* const> keys) {
    std::string text =
        ".SH SETTINGS\n"
        "Every key the station reads from\n"
        ".IR settings.ini ,\n"
        "one\n"
        ".I name=value\n"
        "a line, names compared without regard to case.\n"
        "A new file holds the default lines, with their defaults; a key that is\n"
        "missing from the file means its default.\n";
    std::string paragraphs;
    for (const SettingKey* key : keys) paragraphs += keyParagraph(*key);
    // The fallbacks come first so every name is defined before a paragraph uses it.
    return text + fallbacks(paragraphs) + paragraphs;
}

std::string withSettingsSection(std::string_view page, std::string_view section) {
    const std::string marker = std::string(kSettingsMarker) + "\n";
    const std::size_t at = page.find(marker);
    // The marker must start a line and end with a newline, which is replaced along with it; only
    // its first occurrence is looked at.
    if (at == std::string_view::npos || (at != 0 && page[at - 1] != '\n'))
        throw Error("the manual page has no line " + std::string(kSettingsMarker));
    return std::string(page.substr(0, at)) + std::string(section) + std::string(page.substr(at + marker.size()));
}

}  // namespace nembra
