// The FTP store against pyftpdlib (tests/e2e/fake_ftp.py).
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/errors.h"
#include "publish/targets/ftp/ftp_upload.h"
#include "support/fake_peer.h"
#include "support/temp_folder.h"

namespace nembra {
namespace {

using test::FakePeer;
using test::readFile;
using test::TempFolder;

// The password mixes "&", "+" and "=" so that any copy of it in a transcript line or an error text
// can be searched for verbatim.
constexpr const char* kUser = "station";
constexpr const char* kPassword = "s3cret&p+ss=word";

// One fake FTP server and the folder it serves are shared by every test in the suite, while each
// test gets its own local folder and report file.
class FtpUploadTest : public testing::Test {
protected:
    // The server is given the served folder and two names, PORT and NO_CNT_PORT, whose values the
    // tests read back through operator[].
    static void SetUpTestSuite() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        folder_ = new TempFolder;
        server_ = new FakePeer("fake_ftp.py", {"--serve", folder_->path().string()}, {"PORT", "NO_CNT_PORT"});
    }
    // The server is deleted before the folder it serves.
    static void TearDownTestSuite() {
        delete server_;
        delete folder_;
    }

    // Each test writes report_ in binary mode, so the CR LF pairs and the byte above 0x7F reach
    // ftpStore as they are.
    FtpUploadTest() { std::ofstream(local_, std::ios::binary) << report_; }

    // Every target points at loopback, on the port the fake server reported under portKey; passing
    // another password gives the failed-login case.
    static FtpTarget target(const std::string& portKey, const char* password = kPassword) {
        return ftpTarget("127.0.0.1", (*server_)[portKey], kUser, password);
    }

    TempFolder localFolder_;
    // local_ is initialised after localFolder_, because members are initialised in declaration
    // order, so the folder path already exists here.
    const std::string local_ = localFolder_.path().string() + "/zpt.txt";
    // Bare LF and CR LF line ends are mixed so that any line-end conversion on the client side
    // would change the stored bytes.
    const std::string report_ = "-3\xB0\nline\r\nlast\r\n";
    static inline TempFolder* folder_ = nullptr;
    static inline FakePeer* server_ = nullptr;
};

TEST_F(FtpUploadTest, StoresTheBytesUnchangedWithTheCommandsInOrder) {
    std::vector<std::string> transcript;
    // The callback receives each protocol line, and lines the client sent start with "> ".
    ftpStore(target("PORT"), local_, "cnt/zpt.txt", nullptr,
             [&](std::string_view line) { transcript.emplace_back(line); });

    // The server saw exactly the file's bytes (its own ASCII mode then
    // stores them with LF line ends).
    EXPECT_EQ(readFile(folder_->path() / "raw-1"), report_);

    std::vector<std::string> sent;
    for (const auto& line : transcript) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        // The command word is the text between "> " and the next space: "> PASS ****" gives
        // "PASS", and for "> QUIT" find returns npos, so substr keeps the rest.
        if (line.rfind("> ", 0) == 0) sent.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    // TYPE is sent twice, and one of the two must be "TYPE A".
    const std::vector<std::string> expected{"USER", "PASS", "PWD", "PORT", "TYPE", "TYPE", "CWD", "STOR", "QUIT"};
    EXPECT_EQ(sent, expected);
    auto has = [&](const std::string& line) {
        return std::find(transcript.begin(), transcript.end(), line) != transcript.end();
    };
    // The password shows only masked as "****".
    EXPECT_TRUE(has("> PASS ****"));
    EXPECT_TRUE(has("> TYPE A"));
    EXPECT_TRUE(has("> CWD /"));
    EXPECT_TRUE(has("> STOR cnt/zpt.txt"));
    bool portOnLoopback = false;
    // Active mode is expected, with the data port offered on the loopback address.
    for (const auto& line : transcript) portOnLoopback |= line.rfind("> PORT 127,0,0,1,", 0) == 0;
    EXPECT_TRUE(portOnLoopback);
}

// Every case must throw NetworkError, and its text must never contain the password.
TEST_F(FtpUploadTest, FailuresAreNetworkErrorsWithoutThePassword) {
    const std::string fifo = localFolder_.path().string() + "/fifo.txt";
    // Opening a FIFO for reading would block until a writer appears, so this case passes only if
    // ftpStore refuses it without opening it to wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        FtpTarget target;
        std::string local;
    };
    const Case cases[] = {
        {"wrong password", target("PORT", "wrong"), local_},
        {"no folder cnt", target("NO_CNT_PORT"), local_},
        {"nothing listening", ftpTarget("127.0.0.1", std::to_string(test::closedPort()), kUser, kPassword), local_},
        {"no local file", target("PORT"), localFolder_.path().string() + "/missing.txt"},
        {"a FIFO as the local file, never waited on", target("PORT"), fifo},
    };
    for (const auto& c : cases) {
        try {
            ftpStore(c.target, c.local, "cnt/zpt.txt");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const NetworkError& e) {
            EXPECT_EQ(std::string(e.what()).find(kPassword), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST_F(FtpUploadTest, RaisedCancelFlagEndsTheUpload) {
    // The flag is already raised before the call, so no upload may complete.
    const std::atomic<bool> cancelled{true};
    EXPECT_THROW(ftpStore(target("PORT"), local_, "cnt/zpt.txt", &cancelled), NetworkError);
}

}  // namespace
}  // namespace nembra
