#include "history/sqlite_history.h"

#include "core/journal.h"
#include "core/setting_keys.h"
#include "core/station_state.h"
#include "history/history_settings.h"
#include "history/metrics_text.h"
#include "history/site.h"

namespace nembra {

namespace {

void sayOnStandardError(const std::string& line) { journalLine("history: " + line); }

}  // namespace

SqliteHistory::SqliteHistory(const StationState& state)
    : state_(state),
      frost_(frostSettingsOf(valueOrDefault(state.settings(), keys::alertFrostTime),
                             valueOrDefault(state.settings(), keys::alertFrostBelow))),
      writer_(std::make_unique<HistoryWriter>(state.paths.folder / kHistoryFile, sayOnStandardError)),
      reader_(state.paths.folder / kHistoryFile),
      unrecorded_(state.clock, andMoreSinceLastLine),
      recorder_(std::make_unique<Recorder>(
          state.clock, historyConfig(state.settings()).days, [this](const WriteBatch& batch) { writer_->write(batch); },
          sayOnStandardError, [this] { writer_->checkFile(); })) {}

SqliteHistory::~SqliteHistory() { recorder_.reset(); }

void SqliteHistory::onReading(std::int32_t celsius) {
    if (!recorder_->addReading(celsius))
        if (const auto line = unrecorded_.pass(unrecordedReadingLine(celsius))) sayOnStandardError(*line);
    // The page's header shows the reading as the station has it, like the thermometer page.
    std::lock_guard guard(liveLock_);
    live_.readings.curTemp = celsius;
    live_.readingSeen = true;
}

void SqliteHistory::onDeviceStatus(const DeviceStatus& status) {
    std::lock_guard guard(liveLock_);
    // A thermometer plugged in again shows nothing until its first report.
    if (!status.sensorPresent) live_.readingSeen = false;
    live_.status = status;
}

void SqliteHistory::onRefresh(const Readings& readings, const ChannelState& channels) {
    const auto capture = captures_.onRefresh(state_.clock.now(), readings);
    if (capture) recorder_->addCapture(*capture);
    recorder_->onTick();
    std::lock_guard guard(liveLock_);
    if (capture) (capture->hour == 13 ? live_.capture13 : live_.capture21) = *capture;
    live_.readings = readings;
    live_.channels = channels;
}

// Recorded on the recorder's thread, as the readings are: here only handed over.
void SqliteHistory::onSensors(const SensorList& sensors) {
    for (const std::string& line : recorder_->addSensors(sensors))
        if (const auto passed = unrecorded_.pass(line)) sayOnStandardError(*passed);
    std::lock_guard guard(liveLock_);
    live_.sensors = sensors;
}

// Shown at once; stored on the recorder's thread, only the successes
// later than those already handed over.
void SqliteHistory::onUploads(const std::vector<UploadStatus>& uploads) {
    std::vector<UploadStatus> later;
    for (const UploadStatus& upload : uploads) {
        if (!upload.lastSuccess) continue;
        auto [posted, fresh] = postedSuccesses_.try_emplace(upload.name, *upload.lastSuccess);
        if (!fresh && posted->second >= *upload.lastSuccess) continue;
        posted->second = *upload.lastSuccess;
        later.push_back(upload);
    }
    if (!later.empty()) recorder_->post([this, later] { writer_->recordUploads(later); });
    std::lock_guard guard(liveLock_);
    live_.uploads = uploads;
}

void SqliteHistory::onFrostOutlook(const FrostOutlook& outlook) {
    std::lock_guard guard(liveLock_);
    live_.outlook = outlook;
}

std::string SqliteHistory::answer(std::string_view request) {
    LiveState live;
    {
        std::lock_guard guard(liveLock_);
        live = live_;
    }
    try {
        reader_.reopenIfReplaced();
    } catch (const std::exception&) {
        // The file it has open still answers.
    }
    return historyAnswer(request, {reader_, live, state_.clock.utcSeconds(), frost_, &frostCache_});
}

// Once a day, for the evening's frost warning: a connection of its own, so
// that neither the recorder nor the page waits on it.
std::optional<FrostFit> SqliteHistory::frostFit(int eveningMinute) {
    std::string dewPointSensor;
    {
        std::lock_guard guard(liveLock_);
        dewPointSensor = dewPointSensorOf(live_.sensors);
    }
    std::lock_guard guard(fitLock_);
    try {
        if (!fitReader_) fitReader_ = std::make_unique<HistoryReader>(state_.paths.folder / kHistoryFile);
        fitReader_->reopenIfReplaced();
        return fitFrostNights(fitReader_->frostNights(eveningMinute, dewPointSensor));
    } catch (const std::exception& e) {
        sayOnStandardError(std::string("no frost fit from the stored nights: ") + e.what());
        return std::nullopt;
    }
}

std::string SqliteHistory::metricsText() { return historyMetricsText(reader_.databaseBytes()); }

}  // namespace nembra
