// The login page's form token: up to 20 characters right after the first
// marker, or characters 21 to 40 of a page without it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/targets/microblog/microblog_logic.h"

namespace {

std::string reference(std::string_view page) {
    const std::string_view marker = "type=\"hidden\" value=\"";
    std::size_t start = 20;
    for (std::size_t i = 0; i + marker.size() <= page.size(); ++i) {
        if (page.compare(i, marker.size(), marker) == 0) {
            start = i + marker.size();
            break;
        }
    }
    std::string token;
    for (std::size_t i = start; i < page.size() && token.size() < 20; ++i) token += page[i];
    return token;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::string token = nembra::extractAuthToken(page);
    if (token != reference(page)) __builtin_trap();
    (void)nembra::isHomePage(page);
    return 0;
}
