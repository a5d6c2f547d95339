/*
 * Percent-encodes Windows-1251 form values as the UTF-8 bytes of each character. formValueEncode
 * maps each byte to a code point, escapes blanks, controls, non-ASCII characters and the kEscaped
 * set, and copies the rest unchanged. formBody applies it to the text after each field's first '='
 * and joins the fields with '&'.
 */
#include "publish/form_encoding.h"

#include "core/cp1251.h"

namespace nembra {

namespace {

constexpr std::string_view kEscaped = "*#%<>[]&+=";

char32_t codePointOf(unsigned char byte) {
    const char32_t cp = cp1251ToUnicode(byte);
    // 0x98 is the one byte the code page leaves unassigned; it travels as the
    // C1 control of the same number, as the platform's converter does.
    return cp == 0 && byte != 0 ? char32_t(byte) : cp;
}

void appendEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

void appendUtf8Escapes(std::string& out, char32_t cp) {
    // A code point from one byte is below 0x10000, so one to three UTF-8 bytes suffice; ° (U+00B0)
    // gives 0xC2 0xB0, written "%C2%B0".
    if (cp < 0x80) {
        appendEscape(out, static_cast<unsigned char>(cp));
    } else if (cp < 0x800) {
        appendEscape(out, static_cast<unsigned char>(0xC0 | (cp >> 6)));
        appendEscape(out, static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    } else {
        appendEscape(out, static_cast<unsigned char>(0xE0 | (cp >> 12)));
        appendEscape(out, static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        appendEscape(out, static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string formValueEncode(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 3);
    for (const char c : cp1251) {
        const char32_t cp = codePointOf(static_cast<unsigned char>(c));
        // char(cp) is tested only when cp < 0x80, because cp >= 0x80 has already made the || true.
        const bool escape = cp <= 32 || cp >= 0x80 || kEscaped.find(char(cp)) != std::string_view::npos;
        if (escape)
            appendUtf8Escapes(out, cp);
        else
            out += c;
    }
    return out;
}

std::string formBody(const std::vector<std::string>& fields) {
    std::string body;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) body += '&';
        const std::string& field = fields[i];
        const auto eq = field.find('=');
        if (eq == std::string::npos) {
            body += field;
        } else {
            // Copies the name and its '='; any later '=' belongs to the value and becomes %3D.
            body.append(field, 0, eq + 1);
            body += formValueEncode(std::string_view(field).substr(eq + 1));
        }
    }
    return body;
}

}  // namespace nembra
