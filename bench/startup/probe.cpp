// The least a headless station can be: Qt Core and Network with an event loop
// and one page server, and the HID libraries mapped and touched once, as the
// station maps them. The start-up benchmark (compare.py) measures nembra
// against it. Usage: bench_startup_probe PORT
#include <hidapi/hidapi.h>
#include <libudev.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <cstdlib>

namespace {

constexpr char page[] =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body><h1>21.0&deg;</h1></body></html>\r\n";

void touchHidLibraries() {
    hid_init();
    hid_exit();
    udev_unref(udev_new());
}

void answerOnRequest(QTcpSocket* socket) {
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        socket->readAll();
        socket->write(page, sizeof page - 1);
        socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::signal(SIGTERM, [](int) { std::_Exit(0); });  // nothing to save
    QCoreApplication app(argc, argv);
    touchHidLibraries();
    QTcpServer server;
    if (!server.listen(QHostAddress::AnyIPv4, static_cast<quint16>(std::atoi(argv[1])))) return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) answerOnRequest(socket);
    });
    return app.exec();
}
