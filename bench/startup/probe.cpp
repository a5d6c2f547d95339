// The least a headless station can be: Qt Core with an event loop and one
// page server on a listening socket of the system's own (the station uses no
// Qt Network either), and the HID libraries mapped and touched once, as the
// station maps them. The start-up benchmark (compare.py) measures nembra
// against it. Usage: bench_startup_probe PORT
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr char page[] =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body><h1>21.0&deg;</h1></body></html>\r\n";

void touchHidLibraries() {
    hid_init();
    hid_exit();
    udev_unref(udev_new());
}

int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 5) != 0) return -1;
    return fd;
}

// One page for each request, read in one piece (the benchmark's requests
// are small), then the close.
void answerPending(int listener) {
    for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        char request[4096];
        if (::recv(fd, request, sizeof request, 0) > 0) ::send(fd, page, sizeof page - 1, MSG_NOSIGNAL);
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::signal(SIGTERM, [](int) { std::_Exit(0); });  // nothing to save
    QCoreApplication app(argc, argv);
    touchHidLibraries();
    const int listener = listenOn(std::atoi(argv[1]));
    if (listener < 0) return 1;
    QSocketNotifier acceptable(listener, QSocketNotifier::Read);
    QObject::connect(&acceptable, &QSocketNotifier::activated, [listener] { answerPending(listener); });
    return app.exec();
}
