// formValueEncode: decoding the output gives back the value's UTF-8 text, and
// only the characters that may travel bare travel bare.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cp1251.h"
#include "publish/form_encoding.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case hex is not what we write
}

bool travelsBare(unsigned char c) {
    // Codes 33 to 127 but the listed ones; DEL is no blank and lies in ASCII.
    return c > 32 && c < 0x80 && std::string_view("*#%<>[]&+=").find(char(c)) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const std::string encoded = nembra::formValueEncode(value);

    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        if (c == '%') {
            if (i + 2 >= encoded.size()) __builtin_trap();
            const int hi = hexDigit(encoded[i + 1]), lo = hexDigit(encoded[i + 2]);
            if (hi < 0 || lo < 0) __builtin_trap();
            decoded += char(hi * 16 + lo);
            i += 2;
        } else {
            if (!travelsBare(c)) __builtin_trap();
            decoded += char(c);
        }
    }
    // Each byte's own code point in UTF-8; the one unassigned byte 0x98
    // travels as U+0098 and a NUL byte as U+0000.
    static const auto utf8 = [] {
        std::array<std::string, 256> table;
        for (int b = 0; b < 256; ++b)
            table[b] = b == 0x98 ? std::string("\xC2\x98")
                       : b == 0  ? std::string(1, '\0')
                                 : nembra::cp1251ToUtf8(std::string(1, char(b)));
        return table;
    }();
    std::string want;
    for (const unsigned char b : value) want += utf8[b];
    if (decoded != want) __builtin_trap();

    // A body with the value in two fields: names stay, values are encoded.
    const std::string body = nembra::formBody({"a=" + value, "b[c]=" + value});
    if (body != "a=" + encoded + "&b[c]=" + encoded) __builtin_trap();
    return 0;
}
