// The camera page's request test and page: arbitrary request text changes the
// channel arrays only as the name tests allow (0 or 1, 0 winning, untouched
// when the name is absent), and the page shows exactly the arrays it got.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/answer.h"
#include "web/camera_page.h"

namespace {

// The names the request holds, found in one pass of our own: seen[k][i][v]
// for k 0 ("ch") and 1 ("sh"), channel i and value v.
using Seen = bool[2][8][2];

void scan(std::string_view request, Seen& seen) {
    for (std::size_t at = 0; at + 5 <= request.size(); ++at) {
        const char a = request[at], d = request[at + 2], v = request[at + 4];
        if ((a != 'c' && a != 's') || request[at + 1] != 'h' || request[at + 3] != '=') continue;
        if (d < '0' || d > '7' || (v != '0' && v != '1')) continue;
        seen[a == 's'][d - '0'][v - '0'] = true;
    }
}

// "<name><i>=0" wins over "<name><i>=1"; neither leaves the old value.
std::int32_t expected(const Seen& seen, int kind, int channel, std::int32_t old) {
    if (seen[kind][channel][0]) return 0;
    if (seen[kind][channel][1]) return 1;
    return old;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes give the arrays before the request (one bit a
    // channel, with a stray 2 for bit 7 to show that only the named entries
    // change); the rest is the request text.
    if (size < 2) return 0;
    nembra::ChannelArray chanS{}, chanU{};
    for (int i = 0; i < 8; ++i) {
        chanS[i] = (data[0] >> i) & 1;
        chanU[i] = (data[1] >> i) & 1;
    }
    if (data[0] & 0x80) chanS[7] = 2;
    const nembra::ChannelArray oldS = chanS, oldU = chanU;
    const std::string_view request(reinterpret_cast<const char*>(data + 2), size - 2);

    nembra::updateChannels(request, chanS, chanU);
    Seen seen{};
    scan(request, seen);
    for (int i = 0; i < 8; ++i) {
        if (chanS[i] != expected(seen, 0, i, oldS[i])) __builtin_trap();
        if (chanU[i] != expected(seen, 1, i, oldU[i])) __builtin_trap();
    }

    const std::string page =
        nembra::cameraPageText({.moduleStatus = "m", .imgUrl = "http://c/i.jpg", .chanS = chanS, .chanU = chanU});
    const std::string_view view(page);
    if (!view.starts_with(nembra::responseHead)) __builtin_trap();
    if (!view.substr(nembra::responseHead.size()).starts_with("<html><head>")) __builtin_trap();
    if (!view.ends_with("</body></html>")) __builtin_trap();
    // The 32 radio buttons in page order: "ch" upper and lower row, then
    // "sh" upper and lower row, channels 0 to 7 in each. Each is checked
    // exactly when its entry equals the row's value (1 upper, 0 lower), so
    // an entry of any other value is checked in neither row.
    constexpr std::string_view radio = "<input type=\"radio\" name=\"";
    std::size_t at = 0;
    for (int n = 0; n < 32; ++n) {
        at = view.find(radio, at);
        if (at == std::string_view::npos) __builtin_trap();
        at += radio.size();
        const int kind = n / 16, row = (n / 8) % 2 == 0 ? 1 : 0, channel = n % 8;
        const std::string_view rest = view.substr(at);
        if (rest.substr(0, 2) != (kind == 0 ? "ch" : "sh") || rest[2] != char('0' + channel)) __builtin_trap();
        const std::string_view value = rest.substr(3, 11);
        if (value != (row == 1 ? "\" value=\"1\"" : "\" value=\"0\"")) __builtin_trap();
        const bool checked = rest.substr(14, 9) == " checked>";
        if (!checked && rest[14] != '>') __builtin_trap();
        const std::int32_t entry = kind == 0 ? chanS[channel] : chanU[channel];
        if (checked != (entry == row)) __builtin_trap();
    }
    if (view.find(radio, at) != std::string_view::npos) __builtin_trap();
    return 0;
}
