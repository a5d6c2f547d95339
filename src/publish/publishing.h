// The publishing of the station on libcurl: the start-up login and the rounds
// run by the publishing worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/readings.h"
#include "publish/publisher.h"
#include "publish/target_health.h"

namespace nembra {

class HttpClient;
class Microblog;

inline constexpr const char* kRemoteReportPath = "cnt/zpt.txt";

// Rewrites the report file with `readingText` as its first line, then stores
// it on the FTP server of the settings as "cnt/zpt.txt". A report file that
// cannot be written does not stop the upload: the file left from before (if
// any) goes out. Throws NetworkError when the upload fails.
void uploadReport(const StationState& state, const std::string& readingText, const Readings& readings,
                  const std::atomic<bool>& cancelled);

class CurlPublisher final : public Publisher {
public:
    explicit CurlPublisher(const StationState& state);
    ~CurlPublisher() override;

    bool microblogLogin(const std::atomic<bool>& cancelled) override;
    void publishRound(std::int32_t temp, const std::atomic<bool>& cancelled) override;
    void tellTargets() const override;

private:
    void post(std::int32_t temp, const std::atomic<bool>& cancelled);
    void upload(std::int32_t temp, const std::atomic<bool>& cancelled);

    const StationState& state_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<Microblog> microblog_;
    TargetHealth postHealth_;
    TargetHealth uploadHealth_;
};

}  // namespace nembra
