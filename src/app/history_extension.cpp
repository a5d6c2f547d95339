// The history of the readings (History, on by default): the service from
// nembra-history.so, recording every reading and answering its own paths on
// the history port beside the station's /metrics.
#include "app/module_loader.h"
#include "app/station.h"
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
    void onSensors(const SensorList& sensors) override { service_->onSensors(sensors); }
    void onUploads(const std::vector<UploadStatus>& uploads) override { service_->onUploads(uploads); }
    void onFrostOutlook(const FrostOutlook& outlook) override { service_->onFrostOutlook(outlook); }

private:
    std::unique_ptr<HistoryService> service_;
    StationSite& site_;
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
    if (!historyConfig(state_.settings()).on) return;
    auto service = loadHistory(state_);
    if (!service) return site_.attach(nullptr);  // its paths are a 404 from now on
    // The alerts learn the night's minimum from the stored nights; the
    // service outlives them (tearDown).
    if (alerts_)
        alerts_->setFits([history = service.get()](int eveningMinute) { return history->frostFit(eveningMinute); });
    extensions_.push_back(std::make_unique<HistoryExtension>(std::move(service), site_));
}

}  // namespace nembra
