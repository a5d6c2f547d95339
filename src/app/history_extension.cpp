// The history of the readings and its page (History, on by default): the
// service from nembra-history.so and the page server of its port.
#include <unistd.h>

#include "app/hidc.h"
#include "app/module_loader.h"
#include "app/station.h"
#include "core/journal.h"
#include "history/history_service.h"
#include "history/history_settings.h"
#include "web/web_interface.h"

namespace nembra {

namespace {

// The service with the server of its page; the server closes first.
class HistoryExtension final : public StationObserver {
public:
    explicit HistoryExtension(std::unique_ptr<HistoryService> service) : service_(std::move(service)) {}

    // On the address of the other two pages. A port that cannot be opened
    // leaves the history without its page.
    void openPage(std::uint16_t port, const QHostAddress& address, PageServerLimits limits) {
        auto server = std::make_unique<PageServer>(
            [this](std::string_view request) -> std::optional<std::string> { return service_->answer(request); },
            [](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    journalLine(std::string("history page: ") + e.what());
                } catch (...) {
                    journalLine("history page: unknown error");
                }
            },
            limits);
        try {
            server->open(port, address);
        } catch (const std::exception& e) {
            journalLine(std::string("no history page: ") + e.what());
            return;
        }
        server_ = std::move(server);
        char host[256] = "localhost";
        ::gethostname(host, sizeof host - 1);
        journalLine("history page http://" + std::string(host) + ":" + std::to_string(port) + "/");
    }

    void onReading(std::int32_t celsius) override { service_->onReading(celsius); }
    void onDeviceStatus(const DeviceStatus& status) override { service_->onDeviceStatus(status); }
    void onRefresh(const Readings& readings, const ChannelState& channels) override {
        service_->onRefresh(readings, channels);
    }

private:
    std::unique_ptr<HistoryService> service_;
    std::unique_ptr<PageServer> server_;
};

// Null, after one line, when the module is missing or cannot start.
std::unique_ptr<HistoryService> loadHistory(const StationState& state) {
    const auto* module = loadModule<HistoryModule>(state.paths.programFolder, ModuleId::history);
    if (!module) return nullptr;
    try {
        return std::unique_ptr<HistoryService>(module->createHistory(state));
    } catch (const std::exception& e) {
        tellRunningWithout(ModuleId::history, e.what());
        return nullptr;
    }
}

}  // namespace

void Station::startHistory() {
    const HistoryConfig config = historyConfig(state_.settings());
    if (!config.on) return;
    auto service = loadHistory(state_);
    if (!service) return;
    service->countPublishing([this] { return publishRounds(); });
    auto extension = std::make_unique<HistoryExtension>(std::move(service));
    if (config.port) extension->openPage(*config.port, appObject_->web().listenAddress(), options_.limits);
    extensions_.push_back(std::move(extension));
}

}  // namespace nembra
