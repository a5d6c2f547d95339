// The integer conversion of the port settings, checked against a reference
// written independently with 64-bit arithmetic.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/settings.h"

namespace {

// Accepts leading spaces, one sign, a hex prefix of 0x, 0X, $, x or X, and then at least one
// digit; any other character rejects the whole text. Hex may use all 32 bits and wraps into a
// negative int32, so "0xFFFFFFFF" gives -1. Decimal must fit int32, so "2147483648" fails while
// "-2147483648" passes.
std::optional<std::int64_t> reference(std::string s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int base = 10;
    // compare clamps the two characters to what is left, so a text that ends right after the sign
    // simply does not match.
    if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    }
    // The empty text, a lone sign and a bare prefix have no digits, so none of them is a number.
    if (i == s.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        int d = std::isdigit(static_cast<unsigned char>(s[i]))                  ? s[i] - '0'
                : base == 16 && std::isxdigit(static_cast<unsigned char>(s[i])) ? (std::tolower(s[i]) - 'a' + 10)
                                                                                : -1;
        if (d < 0) return std::nullopt;
        v = v * base + d;
        // Checked after every digit, so v stays below 16 × 2^32 and the 64-bit arithmetic cannot
        // overflow, however long the input is.
        if (v > 0xFFFFFFFFll) return std::nullopt;
    }
    if (base == 10 && v > (neg ? 0x80000000ll : 0x7FFFFFFFll)) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(neg ? -v : v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto got = nembra::convertInteger(text);
    const auto want = reference(text);
    // Both must agree on whether the text is a number and, if it is, on its value; any difference
    // stops the fuzzer with a trap.
    if (got.has_value() != want.has_value() || (got && *got != *want)) __builtin_trap();
    const auto port = nembra::portFromSetting(text, 500);
    // For any text, portFromSetting called with 500 must not return 0.
    if (port == 0) __builtin_trap();
    return 0;
}
