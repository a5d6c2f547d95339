/*
 * Builds the camera control page and applies its form's choices. The form has two pairs of radio
 * rows: "ch0".."ch7" for the channel states and "sh0".."sh7" for the hold flags. In each pair the
 * upper row has value 1 and the lower row value 0, and checkedAttr marks the button that matches
 * the current entry. updateChannels searches the request for these same names, so the names built
 * here and the needles built in contains must agree.
 */
#include "web/camera_page.h"

#include "core/cp1251.h"
#include "http/answer.h"

namespace nembra {

namespace {

constexpr std::string_view pageStart =
    "<html><head><title>Управление WEB- камерой USB.HID | Dunmere</title><STYLE TYPE=\"text/css\"><!--BODY {background-color: black; font-family: Verdana; color: white; font-size: 9px} --> </STYLE><style>a{color:#668791;text-decoration: none; font:10px verdana} a:hover {color:lime}</style><meta http-equiv=\"Content-Type\" content=\"text/html; Charset=windows-1251\"><script type=\"text/javascript\">function toggleview(itm) {var itmx = document.getElementById(itm);if (itmx.style.display == \"none\"){itmx.style.display = \"block\";} else {itmx.style.display = \"none\";}}</script></head><body><DIV style=\"position:absolute;left:8px;top:8px;\"><b>&nbsp;Управление положением WEB- камеры:</b><br>&nbsp;"_cp;
constexpr std::string_view imageStart = "<br><br>&nbsp;<img src=\""_cp;
constexpr std::string_view imageEnd = "\" width=220 height=180 border=1></img>"_cp;
constexpr std::string_view formStart = "<br><FORM ACTION=\"\">"_cp;
constexpr std::string_view rowBreak = "<br>"_cp;
constexpr std::string_view holdCaption = "<br><br>&nbsp;удерживать состояние:<br>"_cp;
constexpr std::string_view formEnd =
    "<br><br>&nbsp;<INPUT TYPE=SUBMIT VALUE=\"установить данные в S- матрице\"></FORM>"_cp;
constexpr std::string_view pageEnd = "</div></body></html>"_cp;

// Indexed by channel to get its digit, so a channel must be 0 to 7.
constexpr std::string_view digits = "01234567";

// One row of eight radio buttons: name "<prefix><i>", the row's value, the
// checked mark and the label, which is the channel's digit on the upper row
// and "0" on the lower one.
void appendRow(std::string& page, std::string_view prefix, const ChannelArray& values, int rowValue) {
    for (int i = 0; i < 8; ++i) {
        // Both rows of a pair use the same name, so the browser sends one value per channel.
        page.append("<input type=\"radio\" name=\""_cp);
        page.append(prefix);
        page.push_back(digits[i]);
        page.append(rowValue == 1 ? "\" value=\"1\""_cp : "\" value=\"0\""_cp);
        page.append(checkedAttr(values, i, rowValue));
        page.push_back('>');
        // The upper row is labelled with the channel digit, and every button of the lower row with
        // "0".
        page.push_back(rowValue == 1 ? digits[i] : '0');
    }
}

bool contains(std::string_view text, std::string_view name, int channel, std::string_view value) {
    // Builds a five-byte needle such as "ch3=1" from the name's two characters, the digit and the
    // value's two characters, so `name` and `value` must each have at least two characters.
    char needle[8] = {name[0], name[1], digits[channel], value[0], value[1]};
    // The needle may be found anywhere in the request text, not only in its query.
    return text.find(std::string_view(needle, 5)) != std::string_view::npos;
}

}  // namespace

void updateChannels(std::string_view request, ChannelArray& chanS, ChannelArray& chanU) {
    for (int i = 0; i < 8; ++i) {
        // Each channel is decided on its own. A channel whose name is missing from the request
        // keeps its entry.
        if (contains(request, "ch", i, "=1")) chanS[i] = 1;
        if (contains(request, "ch", i, "=0")) chanS[i] = 0;
        if (contains(request, "sh", i, "=1")) chanU[i] = 1;
        if (contains(request, "sh", i, "=0")) chanU[i] = 0;
    }
}

std::string_view checkedAttr(const ChannelArray& values, int channel, int rowValue) {
    return values[channel] == rowValue ? " checked"_cp : std::string_view();
}

std::string cameraPageText(const CameraPageData& data) {
    std::string page;
    page.reserve(4096);
    // The response head comes first, so the answer opens with the status line. moduleStatus and
    // imgUrl are appended byte for byte.
    for (std::string_view piece :
         {responseHead, pageStart, data.moduleStatus, imageStart, data.imgUrl, imageEnd, formStart})
        page.append(piece);
    // The rows are written in this order: ch upper, ch lower, the hold caption, sh upper, sh
    // lower.
    appendRow(page, "ch", data.chanS, 1);
    page.append(rowBreak);
    appendRow(page, "ch", data.chanS, 0);
    page.append(holdCaption);
    appendRow(page, "sh", data.chanU, 1);
    page.append(rowBreak);
    appendRow(page, "sh", data.chanU, 0);
    page.append(formEnd);
    page.append(pageEnd);
    return page;
}

}  // namespace nembra
