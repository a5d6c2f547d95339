// What the station sees of publishing: the start-up login and the rounds of
// the tick. The implementation (libcurl, TLS) lives in a run-time module,
// loaded only when posting or uploading is switched on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace nembra {

class StationState;

class Publisher {
public:
    virtual ~Publisher() = default;

    // The microblog login with `Twitter_login` and `Twitter_pass`: true when
    // the home page answers. Throws NetworkError when an exchange fails, and
    // when `cancelled` turns true meanwhile.
    virtual bool microblogLogin(const std::atomic<bool>& cancelled) = 0;

    // One round with the temperature the tick saw: the status post when
    // posting is on, then the report upload when uploading is on. Every error
    // is dropped: the next round comes with the next publishing tick.
    virtual void publishRound(std::int32_t temp, const std::atomic<bool>& cancelled) = 0;

    // One line on standard error for each target that is switched on (after
    // the login), naming where it goes, never an account or a password.
    virtual void tellTargets() const = 0;
};

// The module's one export. The HTTPS client and the microblog client are
// built here, on the settings of `state`, which must outlive the publisher.
extern "C" Publisher* nembra_create_publisher(const StationState& state);
using CreatePublisher = Publisher* (*)(const StationState& state);
inline constexpr const char* kCreatePublisherSymbol = "nembra_create_publisher";
inline constexpr const char* kPublishModuleFile = "nembra-publish.so";

}  // namespace nembra
