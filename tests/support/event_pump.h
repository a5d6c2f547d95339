// Runs the Qt event loop of a test until a condition holds.
#pragma once

#include <chrono>
#include <functional>

namespace nembra::test {

// Processes events until `done` holds; false after `timeout`, which is
// generous: only a hang should fail a test here.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Processes the events already posted.
void pumpPending();

}  // namespace nembra::test
