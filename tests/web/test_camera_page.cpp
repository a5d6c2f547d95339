/*
 * Tests the camera control page: the whole HTTP answer byte for byte, the checked attribute of its
 * radio buttons, and how a request changes the eight channel states and their holds. The expected
 * answer is built from fixed HTML, the status text, the image URL and a form derived from the
 * channel arrays. A change to any of these shows up as a byte difference.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cp1251.h"
#include "web/camera_page.h"

using namespace nembra;

namespace {

// Converts the UTF-8 text of the expected page to Windows-1251, the charset the page declares, so
// it can be compared with the generated bytes.
std::string cp(std::string_view utf8) { return utf8ToCp1251(utf8); }

const std::string pageStart = cp(
    R"page(<html><head><title>Управление WEB- камерой USB.HID | Dunmere</title><STYLE TYPE="text/css"><!--BODY {background-color: black; font-family: Verdana; color: white; font-size: 9px} --> </STYLE><style>a{color:#668791;text-decoration: none; font:10px verdana} a:hover {color:lime}</style><meta http-equiv="Content-Type" content="text/html; Charset=windows-1251"><script type="text/javascript">function toggleview(itm) {var itmx = document.getElementById(itm);if (itmx.style.display == "none"){itmx.style.display = "block";} else {itmx.style.display = "none";}}</script></head><body><DIV style="position:absolute;left:8px;top:8px;"><b>&nbsp;Управление положением WEB- камеры:</b><br>&nbsp;)page");

// Channel 0 on, channel 3 on and held, channel 7 holding a 2 from a
// hand-edited file: neither of its buttons is checked.
const ChannelArray sampleStates{1, 0, 0, 1, 0, 0, 0, 2};
// Only channel 3 is held.
const ChannelArray sampleHolds{0, 0, 0, 1, 0, 0, 0, 0};
// Four rows of eight buttons: states with value 1, states with value 0, then holds with value 1
// and with value 0. A button is checked only when the array holds exactly its value. Channel 7's
// state 2 therefore checks neither of its state buttons.
const std::string sampleForm =
    R"(<input type="radio" name="ch0" value="1" checked>0)"
    R"(<input type="radio" name="ch1" value="1">1)"
    R"(<input type="radio" name="ch2" value="1">2)"
    R"(<input type="radio" name="ch3" value="1" checked>3)"
    R"(<input type="radio" name="ch4" value="1">4)"
    R"(<input type="radio" name="ch5" value="1">5)"
    R"(<input type="radio" name="ch6" value="1">6)"
    R"(<input type="radio" name="ch7" value="1">7)"
    "<br>"
    R"(<input type="radio" name="ch0" value="0">0)"
    R"(<input type="radio" name="ch1" value="0" checked>0)"
    R"(<input type="radio" name="ch2" value="0" checked>0)"
    R"(<input type="radio" name="ch3" value="0">0)"
    R"(<input type="radio" name="ch4" value="0" checked>0)"
    R"(<input type="radio" name="ch5" value="0" checked>0)"
    R"(<input type="radio" name="ch6" value="0" checked>0)"
    R"(<input type="radio" name="ch7" value="0">0)"
    "<br><br>&nbsp;"
    "\xF3\xE4\xE5\xF0\xE6\xE8\xE2\xE0\xF2\xFC \xF1\xEE\xF1\xF2\xEE\xFF\xED\xE8\xE5:<br>"  // "удерживать состояние:"
    R"(<input type="radio" name="sh0" value="1">0)"
    R"(<input type="radio" name="sh1" value="1">1)"
    R"(<input type="radio" name="sh2" value="1">2)"
    R"(<input type="radio" name="sh3" value="1" checked>3)"
    R"(<input type="radio" name="sh4" value="1">4)"
    R"(<input type="radio" name="sh5" value="1">5)"
    R"(<input type="radio" name="sh6" value="1">6)"
    R"(<input type="radio" name="sh7" value="1">7)"
    "<br>"
    R"(<input type="radio" name="sh0" value="0" checked>0)"
    R"(<input type="radio" name="sh1" value="0" checked>0)"
    R"(<input type="radio" name="sh2" value="0" checked>0)"
    R"(<input type="radio" name="sh3" value="0">0)"
    R"(<input type="radio" name="sh4" value="0" checked>0)"
    R"(<input type="radio" name="sh5" value="0" checked>0)"
    R"(<input type="radio" name="sh6" value="0" checked>0)"
    R"(<input type="radio" name="sh7" value="0" checked>0)";

std::string expectedAnswer(std::string_view imgUrl) {
    // The header block ends with a line feed, a carriage return and a line feed exactly as written
    // here. The image URL goes into the src attribute with no escaping.
    return "HTTP/1.0 200 OK\r\nServer: KALVORA\n\r\n" + pageStart + cp("модуль активен") +
           R"(<br><br>&nbsp;<img src=")" + std::string(imgUrl) + R"(" width=220 height=180 border=1></img>)" +
           R"(<br><FORM ACTION="">)" + sampleForm +
           cp(R"(<br><br>&nbsp;<INPUT TYPE=SUBMIT VALUE="установить данные в S- матрице"></FORM>)") +
           "</div></body></html>";
}

}  // namespace

TEST(CameraPage, WholeAnswerByteForByte) {
    const std::string status = cp("модуль активен");
    const std::string url = "http://cam.local/webcam/path/image.jpg?a=1&b=\"x\"";  // put in as it is
    EXPECT_EQ(cameraPageText({status, url, sampleStates, sampleHolds}), expectedAnswer(url));
    // An empty URL still produces the img tag, with an empty src.
    EXPECT_EQ(cameraPageText({status, "", sampleStates, sampleHolds}), expectedAnswer(""));  // no img url
}

TEST(CameraPage, CheckedAttrComparesExactly) {
    // checkedAttr gives " checked" only when the channel's value equals the button's value, so 2
    // matches neither 0 nor 1.
    EXPECT_EQ(checkedAttr(sampleStates, 0, 1), " checked");
    EXPECT_EQ(checkedAttr(sampleStates, 0, 0), "");
    EXPECT_EQ(checkedAttr(sampleStates, 1, 0), " checked");
    EXPECT_EQ(checkedAttr(sampleStates, 7, 1), "");
    EXPECT_EQ(checkedAttr(sampleStates, 7, 0), "");
}

TEST(CameraPage, ChannelUpdateFromTheWholeRequest) {
    struct Case {
        const char* request;
        ChannelArray states;
        ChannelArray holds;
    };
    const ChannelArray start{1, 1, 0, 0, 1, 0, 1, 2};
    const ChannelArray startHolds{0, 1, 0, 1, 0, 1, 0, 1};
    // A field changes only when its name and a 0 or 1 appear in the request. The whole request is
    // searched, so "sh3=0" in the Referer header clears hold 3, and when both values appear for a
    // channel, 0 wins. Uppercase names, channel 8 and the value 2 change nothing.
    const Case cases[] = {
        // The page's own form: all sixteen entries.
        {"GET /?ch0=0&ch1=0&ch2=1&ch3=1&ch4=0&ch5=1&ch6=0&ch7=1&sh0=1&sh1=0&sh2=1&sh3=0&sh4=1&sh5=0&sh6=1&sh7=0 "
         "HTTP/1.1\r\n\r\n",
         {0, 0, 1, 1, 0, 1, 0, 1},
         {1, 0, 1, 0, 1, 0, 1, 0}},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", start, startHolds},  // no query: unchanged
        {"", start, startHolds},
        {"GET /?ch2=1&ch2=0&sh2=1&sh2=0 HTTP/1.1\r\n\r\n", start, startHolds},  // both values: 0 wins
        {"GET /?ch3=1 HTTP/1.1\r\nReferer: http://x/?sh3=0&ch3=0\r\n\r\n", start, {0, 1, 0, 0, 0, 1, 0, 1}},
        {"GET /?ch8=1&CH2=1&ch2=2&sh7=1 HTTP/1.1\r\n\r\n", start, startHolds},     // nothing that counts
        {"GET /?xch2=10 HTTP/1.1\r\n\r\n", {1, 1, 1, 0, 1, 0, 1, 2}, startHolds},  // a plain substring test
    };
    for (const Case& c : cases) {
        ChannelArray states = start, holds = startHolds;
        // updateChannels edits the arrays in place, and the per-case copies keep start and
        // startHolds intact for the next case.
        updateChannels(c.request, states, holds);
        EXPECT_EQ(states, c.states) << c.request;
        EXPECT_EQ(holds, c.holds) << c.request;
    }
}
