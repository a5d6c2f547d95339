#include "http/page_host.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QThread>
#include <exception>

#include "core/errors.h"
#include "core/setting_keys.h"
#include "http/listen_address.h"

namespace nembra {

namespace {

// The nice value of a port answered on its own thread.
constexpr int kOwnThreadNice = 10;

}  // namespace

// One row once opened. A port with a thread of its own has its server made,
// opened and destroyed on that thread, so its descriptors' notifiers and its
// timer belong there.
struct PageHost::Port {
    std::string name;
    std::optional<std::uint16_t> port;
    std::string failure;
    std::unique_ptr<QThread> thread;
    QObject* context = nullptr;  // lives on `thread`
    std::unique_ptr<PageServer> server;

    // Runs `work` where the server lives and waits for it.
    void onItsThread(const std::function<void()>& work) {
        if (!thread) return work();
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
    }

    void open(PortRow& row, std::uint16_t number, const std::optional<std::string>& address, PageServerLimits limits) {
        if (row.ownThread) {
            thread = std::make_unique<QThread>();
            thread->setObjectName(QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size())));
            context = new QObject;
            context->moveToThread(thread.get());
            thread->start();
            // Below the main thread: a long answer (a year of charts) then
            // yields the core to the pages that switch the outputs.
            onItsThread([] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kOwnThreadNice); });
        }
        std::exception_ptr error;
        onItsThread([&] {
            try {
                server = std::make_unique<PageServer>(std::move(row.answer), std::move(row.report), limits);
                server->open(number, address);
            } catch (...) {
                server.reset();
                error = std::current_exception();
            }
        });
        if (error) {
            close();
            std::rethrow_exception(error);
        }
        port = number;
    }

    void close() {
        onItsThread([this] { server.reset(); });
        if (!thread) return;
        QMetaObject::invokeMethod(
            context, [c = context] { delete c; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        thread.reset();
    }

    ~Port() { close(); }
};

PageHost::PageHost(const SettingsList& settings, std::vector<PortRow> rows, PageServerLimits limits) {
    const std::optional<std::string> address = bindAddress(settings.value(keys::webBind.name));
    for (PortRow& row : rows) {
        auto& port = *ports_.emplace_back(std::make_unique<Port>());
        port.name = row.name;
        try {
            // A value that is not a port fails like a port in use.
            const auto number = listenPort(settings, row.portKey, row.defaultPort, row.mayBeOff);
            if (!number) continue;
            port.open(row, *number, address, limits);
        } catch (const std::exception& e) {
            if (row.onFailure == PortFailure::stopsTheStation) throw;
            port.failure = e.what();
        }
    }
}

PageHost::~PageHost() {
    while (!ports_.empty()) ports_.pop_back();
}

const PageHost::Port* PageHost::find(std::string_view name) const {
    for (const auto& port : ports_)
        if (port->name == name) return port.get();
    return nullptr;
}

std::optional<std::uint16_t> PageHost::port(std::string_view name) const {
    const Port* found = find(name);
    return found ? found->port : std::nullopt;
}

std::string PageHost::failure(std::string_view name) const {
    const Port* found = find(name);
    return found ? found->failure : std::string();
}

}  // namespace nembra
