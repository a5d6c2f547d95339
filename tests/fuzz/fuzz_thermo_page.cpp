// The thermometer page's request test and page: arbitrary request text decides
// the unit exactly as the two substring tests say, and the page stays whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/answer.h"
#include "web/thermo_page.h"

namespace {

// Whether "mode=<digit>" occurs, found in one pass of our own.
bool names(std::string_view request, char digit) {
    constexpr std::string_view mode = "mode=";
    for (std::size_t at = 0; at + 6 <= request.size(); ++at)
        if (request[at + 5] == digit && request.compare(at, 5, mode) == 0) return true;
    return false;
}

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the mode before the request and the temperature;
    // the rest is the request text.
    if (size < 1) return 0;
    const bool before = data[0] & 1;
    const std::int32_t temp = static_cast<std::int8_t>(data[0]) * 3;
    const std::string_view request(reinterpret_cast<const char*>(data + 1), size - 1);

    bool mode = before;
    nembra::applyUnitChoice(request, mode);
    const bool want = names(request, '2') ? true : names(request, '1') ? false : before;
    if (mode != want) __builtin_trap();

    // The page of that mode: whole, one radio button checked, the right one.
    const std::string page = nembra::thermoPageText(
        {.curTemp = temp, .fahrenheitMode = mode, .sensorStatus = "s", .forecast = "f", .timeOfDay = "12:00:00"});
    const std::string_view view(page);
    if (!view.starts_with(nembra::responseHead)) __builtin_trap();
    if (!view.substr(nembra::responseHead.size()).starts_with("<html><head>")) __builtin_trap();
    if (!view.ends_with("</body></html>")) __builtin_trap();
    if (count(view, "<html>") != 1 || count(view, "</html>") != 1) __builtin_trap();
    if (count(view, " checked>") != 1) __builtin_trap();
    if (view.find(mode ? "value=\"2\" checked>" : "value=\"1\" checked>") == std::string_view::npos) __builtin_trap();
    if (view.find("<h1>" + nembra::temperatureText(temp, mode) + "\xB0</h1>") == std::string_view::npos)
        __builtin_trap();
    return 0;
}
