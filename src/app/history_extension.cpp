// The history of the readings (History, on by default): the service from
// nembra-history.so, recording every reading and answering its own paths on
// the history port beside the station's /metrics.
#include <filesystem>

#include "app/modules.h"
#include "app/station.h"
#include "core/settings_file.h"
#include "history/history_service.h"
#include "history/history_settings.h"

namespace nembra {

namespace {

// The service, part of the site while it lives: it leaves the site before it
// goes, once an answer it may still be building is out.
class HistoryExtension final : public StationObserver {
public:
    HistoryExtension(std::unique_ptr<HistoryService> service, StationSite& site)
        : service_(std::move(service)), site_(site) {
        site_.attach(service_.get());
    }
    ~HistoryExtension() override { site_.attach(nullptr); }

    void onReading(std::int32_t celsius) override { service_->onReading(celsius); }
    void onDeviceStatus(const DeviceStatus& status) override { service_->onDeviceStatus(status); }
    void onRefresh(const Readings& readings, const ChannelState& channels) override {
        service_->onRefresh(readings, channels);
    }

private:
    std::unique_ptr<HistoryService> service_;
    StationSite& site_;
};

// Null, after one line, when the module is missing or cannot start.
std::unique_ptr<HistoryService> loadHistory(const StationState& state) {
    const auto module = state.paths.programFolder / kHistoryModuleFile;
    if (!std::filesystem::exists(module)) {
        warnOnStandardError("running without the history: " + module.string() + " is not installed");
        return nullptr;
    }
    try {
        auto create = reinterpret_cast<CreateHistory>(moduleSymbol(module, kCreateHistorySymbol));
        return std::unique_ptr<HistoryService>(create(state));
    } catch (const std::exception& e) {
        warnOnStandardError(std::string("running without the history: ") + e.what());
        return nullptr;
    }
}

}  // namespace

void Station::startHistory() {
    if (!historyOn(state_.settings())) return;
    auto service = loadHistory(state_);
    if (!service) return site_.attach(nullptr);  // its paths are a 404 from now on
    extensions_.push_back(std::make_unique<HistoryExtension>(std::move(service), site_));
}

}  // namespace nembra
