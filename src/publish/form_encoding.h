// The body of a form post as the microblog service expects it: each field's
// value percent-encoded from its UTF-8 form, the field names left as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nembra {

// A Windows-1251 value, character by character: blanks and control codes,
// every character outside ASCII and the characters * # % < > [ ] & + = become
// "%XX" escapes (upper-case hex) of the character's UTF-8 bytes; everything
// else goes out unchanged. "[ -3°" gives "%5B%20-3%C2%B0".
std::string formValueEncode(std::string_view cp1251);

// The fields ("name=value", Windows-1251) joined with "&" in order, each value
// (the text after the field's first "=") encoded by formValueEncode. A field
// without "=" goes out unchanged.
std::string formBody(const std::vector<std::string>& fields);

}  // namespace nembra
