// The history on SQLite: the recorder writes history.db on its own thread,
// the answers read it through a connection of their own.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "core/journal.h"

#include "history/days.h"
#include "history/history_service.h"
#include "history/history_store.h"
#include "history/live_state.h"
#include "history/recorder.h"

namespace nembra {

class SqliteHistory final : public HistoryService {
public:
    // Throws FileError when history.db cannot be opened or created.
    explicit SqliteHistory(const StationState& state);
    ~SqliteHistory() override;

    void onReading(std::int32_t celsius) override;
    void onDeviceStatus(const DeviceStatus& status) override;
    void onRefresh(const Readings& readings, const ChannelState& channels) override;
    void onSensors(const SensorList& sensors) override;
    void onUploads(const std::vector<UploadStatus>& uploads) override;
    void onFrostOutlook(const FrostOutlook& outlook) override;
    std::string answer(std::string_view request) override;
    std::string metricsText() override;
    std::optional<FrostFit> frostFit(int eveningMinute) override;

private:
    const StationState& state_;
    const FrostSettings frost_;
    std::unique_ptr<HistoryWriter> writer_;  // the recorder's thread only, once it runs
    HistoryReader reader_;                   // the history port's thread only
    CaptureTracker captures_;                // the tick's thread only
    LineLimiter unrecorded_;                 // a stuck glitch gives a line a minute
    std::mutex liveLock_;                    // guards live_
    LiveState live_;
    FrostSkillCache frostCache_;                // the history port's thread only
    std::mutex fitLock_;                        // guards fitReader_
    std::unique_ptr<HistoryReader> fitReader_;  // made at the first fit
    // The main thread's: each upload target's success last handed to the recorder.
    std::map<std::string, std::int64_t> postedSuccesses_;
    std::unique_ptr<Recorder> recorder_;  // last: stops first
};

}  // namespace nembra
