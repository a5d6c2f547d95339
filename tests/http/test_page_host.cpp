// The ports opened from one table: the failure policy of each row, a port
// switched off, the shared listening address, and a row answered on a
// thread of its own while the main loop is busy.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/errors.h"
#include "http/listen_socket.h"
#include "http/page_host.h"
#include "support/event_pump.h"
#include "support/fake_peer.h"

using namespace nembra;
using namespace std::chrono_literals;

namespace {

// The whole answer of a GET to 127.0.0.1:port, read to the close.
std::string fetch(std::uint16_t port) {
    const int fd = test::connectToLoopback(port);
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    ::close(fd);
    return answer;
}

PortRow row(std::string_view name, std::string_view key, PortFailure failure, bool ownThread = false,
            bool mayBeOff = false) {
    return {name,
            key,
            1,
            mayBeOff,
            [name](std::string_view) -> std::optional<std::string> { return "page of " + std::string(name); },
            [](std::exception_ptr) {},
            failure,
            ownThread};
}

SettingsList settings(const std::string& lines) { return SettingsList::parse(lines); }

// A port taken by another listener for as long as it lives.
struct TakenPort {
    TakenPort() : fd(openListeningSocket(0, std::nullopt, 5)) {}
    ~TakenPort() { ::close(fd); }
    std::uint16_t port() const { return boundPort(fd); }
    const int fd;
};

}  // namespace

TEST(PageHost, AFailedRowStopsTheStationOrIsLeftOutAsItsColumnSays) {
    TakenPort taken;
    const std::string port = std::to_string(taken.port());
    {
        // The row that may fail is left out with its reason; the others open.
        const std::string free = std::to_string(test::closedPort());
        PageHost host(settings("A=" + free + "\r\nH=" + port + "\r\n"),
                      {row("a", "A", PortFailure::stopsTheStation), row("h", "H", PortFailure::leavesItOut)});
        EXPECT_EQ(host.port("a"), std::stoi(free));
        EXPECT_EQ(host.port("h"), std::nullopt);
        EXPECT_EQ(host.failure("h"), "cannot listen on port " + port + ": The bound address is already in use");
        EXPECT_EQ(host.failure("a"), "");
        std::string answer;
        std::thread client([&] { answer = fetch(*host.port("a")); });
        ASSERT_TRUE(test::pumpUntil([&] { return !answer.empty(); }));
        client.join();
        EXPECT_EQ(answer, "page of a");
    }
    try {
        PageHost host(settings("A=" + port + "\r\n"), {row("a", "A", PortFailure::stopsTheStation)});
        FAIL() << "a taken port that stops the station must throw";
    } catch (const NetworkError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot listen on port " + port + ": The bound address is already in use");
    }
}

TEST(PageHost, APortThatMayBeOffStaysClosedAndABadAddressStopsEverything) {
    PageHost host(settings("H=0\r\n"), {row("h", "H", PortFailure::leavesItOut, false, true)});
    EXPECT_EQ(host.port("h"), std::nullopt);
    EXPECT_EQ(host.failure("h"), "");
    EXPECT_THROW(PageHost(settings("WEB-Server Bind=localhost\r\n"), {}), NetworkError);
}

TEST(PageHost, ARowOnItsOwnThreadAnswersWhileTheMainLoopIsBusy) {
    std::atomic<std::thread::id> answeredOn;
    PortRow slow = row("h", "H", PortFailure::leavesItOut, true);
    slow.answer = [&](std::string_view) -> std::optional<std::string> {
        answeredOn = std::this_thread::get_id();
        return "history";
    };
    const std::string free = std::to_string(test::closedPort());
    PageHost host(settings("H=" + free + "\r\n"), {slow});
    ASSERT_EQ(host.port("h"), std::stoi(free));
    // The main thread runs no event loop while it waits for the answer.
    auto answer = std::async(std::launch::async, [&] { return fetch(*host.port("h")); });
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answer.get(), "history");
    EXPECT_NE(answeredOn.load(), std::this_thread::get_id());
}

TEST(PageHost, AValueThatIsNotAPortLeavesAPortThatMayBeOffClosedAndTheOthersOnTheirDefault) {
    const std::uint16_t pageDefault = test::closedPort();
    const std::uint16_t historyDefault = test::closedPort();
    const struct {
        const char* value;  // nullptr: no line
        bool historyOpen;   // on its default port
        const char* failure;
    } cases[] = {
        {"-1", false, "H=-1 is not a port (1 to 65535; empty or 0: none)"},
        {"70000", false, "H=70000 is not a port (1 to 65535; empty or 0: none)"},
        {"65536", false, "H=65536 is not a port (1 to 65535; empty or 0: none)"},
        {"http", false, "H=http is not a port (1 to 65535; empty or 0: none)"},
        {"", false, ""},
        {"0", false, ""},
        {nullptr, true, ""},
    };
    for (const auto& c : cases) {
        const std::string lines = c.value ? "A=" + std::string(c.value) + "\r\nH=" + c.value + "\r\n" : "";
        PortRow page = row("a", "A", PortFailure::stopsTheStation);
        page.defaultPort = pageDefault;
        PortRow history = row("h", "H", PortFailure::leavesItOut, true, true);
        history.defaultPort = historyDefault;
        PageHost host(settings(lines), {page, history});
        // A port that may not be off keeps taking its default for any of these.
        EXPECT_EQ(host.port("a"), pageDefault) << (c.value ? c.value : "no line");
        EXPECT_EQ(host.port("h"), c.historyOpen ? std::optional(historyDefault) : std::nullopt)
            << (c.value ? c.value : "no line");
        EXPECT_EQ(host.failure("h"), c.failure);
    }
}
