// The station's journal: its lines on standard error, each "nembra: <text>",
// which the service manager keeps. Everything the station tells goes through
// journalLine(); the two filters below keep a flood or a repeated state from
// filling it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"

namespace nembra {

// Writes "nembra: <text>" and a line end to standard error in one piece and
// flushes it. A line break inside `text` becomes a space, so every call is
// one line. Any thread: lines of several threads never mix.
void journalLine(const std::string& text);

// The words a line adds about the lines held back before it: " (and 3 more
// since the last such line)". Called with a count above zero.
using HeldBackNote = std::string (*)(std::size_t heldBack);

// The usual such words: " (and 3 more since the last such line)".
std::string andMoreSinceLastLine(std::size_t heldBack);

// A flood of one kind of complaint (bad command payloads, failed saves)
// gives the first line at once, then at most one line a minute, which names
// how many were held back meanwhile. Time comes from `clock`: a clock set
// back lets the next line through. Any thread.
class LineLimiter {
public:
    static constexpr std::int64_t kIntervalSeconds = 60;

    LineLimiter(const Clock& clock, HeldBackNote note) : clock_(clock), note_(note) {}

    // The line to write for this event, or nothing while lines are held back.
    std::optional<std::string> pass(const std::string& line);

private:
    const Clock& clock_;
    const HeldBackNote note_;
    std::mutex lock_;
    std::optional<std::int64_t> lastLine_;  // utcSeconds of the last line let through
    std::size_t heldBack_ = 0;
};

// A state told again and again (a broker that keeps refusing) gives a line
// only when its text differs from the last one let through. Any thread.
class LineOnChange {
public:
    std::optional<std::string> pass(const std::string& line);

private:
    std::mutex lock_;
    std::optional<std::string> last_;
};

}  // namespace nembra
