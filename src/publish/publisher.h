// What the station sees of publishing: the start-up login and the rounds of
// the tick. The implementation (libcurl, TLS) lives in a run-time module,
// loaded only when posting or uploading is switched on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/module_header.h"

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

// The module's entry table. createPublisher builds the HTTPS client and the
// microblog client on the settings of `state`, which must outlive the
// publisher.
struct PublishModule {
    ModuleHeader header;
    Publisher* (*createPublisher)(const StationState& state);
};
inline constexpr const char* kPublishModuleFile = "nembra-publish.so";

}  // namespace nembra
