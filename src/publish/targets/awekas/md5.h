// MD5 (RFC 1321), for AWEKAS, which identifies an account by the digest of
// its password. Not for anything that must be secret. Plain.
#pragma once

#include <string>
#include <string_view>

namespace nembra {

// 32 lower-case hex digits: md5Hex("") == "d41d8cd98f00b204e9800998ecf8427e".
std::string md5Hex(std::string_view data);

}  // namespace nembra
