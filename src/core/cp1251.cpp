/*
 * Converts text at run time between UTF-8, UTF-16 and Windows-1251 one character at a time, using
 * the header's table lookups and UTF-8 decoder. Any character the code page lacks, and any bad
 * UTF-8 sequence, becomes '?'. isUtf8Text reuses the decoder to judge raw bytes, and the case
 * helpers compare Windows-1251 bytes with Cyrillic folding.
 */
#include "core/cp1251.h"

namespace nembra {

namespace {

// Writes at most three bytes, which is enough because every code point the table yields is below
// 0x10000; 0x0410 becomes 0xD0 0x90.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char encodeOrQuestionMark(char32_t cp) {
    int b = unicodeToCp1251(cp);
    return static_cast<char>(b < 0 ? '?' : b);
}

}  // namespace

std::string utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) out += encodeOrQuestionMark(detail::decodeUtf8(utf8.data(), utf8.size(), i));
    return out;
}

bool isUtf8Text(std::string_view bytes) {
    bool beyondAscii = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        const char32_t cp = detail::decodeUtf8(bytes.data(), bytes.size(), i);
        // 0xFFFFFFFF marks a bad sequence; code points past U+10FFFF and UTF-16 surrogates are not
        // valid UTF-8 either.
        if (cp == 0xFFFFFFFF || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        const std::size_t length = i - start;
        // Example: C0 80 decodes to 0 in two bytes while 0 needs one, so it is refused.
        const std::size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (length != shortest) return false;  // an overlong form
        beyondAscii = beyondAscii || length > 1;
    }
    // Empty or pure ASCII input gives false.
    return beyondAscii;
}

std::string cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        char32_t cp = cp1251ToUnicode(b);
        // Byte 0 stays NUL, while the one unassigned byte, which also maps to 0, becomes '?'.
        appendUtf8(out, cp == 0 && b != 0 ? U'?' : cp);
    }
    return out;
}

std::u16string cp1251ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        char32_t cp = cp1251ToUnicode(b);
        // Every table entry fits a char16_t, so the cast loses nothing.
        out += static_cast<char16_t>(cp == 0 && b != 0 ? u'?' : cp);
    }
    return out;
}

std::string utf16ToCp1251(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each UTF-16 unit is looked up alone, and no surrogate is in the table, so a character beyond
    // U+FFFF becomes two '?'.
    for (char16_t c : text) out += encodeOrQuestionMark(c);
    return out;
}

unsigned char cp1251Upper(unsigned char b) {
    if (b >= 'a' && b <= 'z') return b - 0x20;
    // Capitals from 0xC0 to 0xDF, and those the switch produces, fall to the default and come back
    // unchanged.
    if (b >= 0xE0) return b - 0x20;  // а..я -> А..Я
    switch (b) {
        case 0x83: return 0x81;  // ѓ
        case 0x90: return 0x80;  // ђ
        case 0x9A: return 0x8A;  // љ
        case 0x9C: return 0x8C;  // њ
        case 0x9D: return 0x8D;  // ќ
        case 0x9E: return 0x8E;  // ћ
        case 0x9F: return 0x8F;  // џ
        case 0xA2: return 0xA1;  // ў
        case 0xB3: return 0xB2;  // і
        case 0xB4: return 0xA5;  // ґ
        case 0xB8: return 0xA8;  // ё
        case 0xBA: return 0xAA;  // є
        case 0xBC: return 0xA3;  // ј
        case 0xBE: return 0xBD;  // ѕ
        case 0xBF: return 0xAF;  // ї
        default: return b;
    }
}

bool equalsIgnoreCaseCp1251(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so texts of different length can never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cp1251Upper(static_cast<unsigned char>(a[i])) != cp1251Upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace nembra
