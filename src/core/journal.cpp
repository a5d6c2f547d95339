/*
 * Writes journal lines to standard error and thins out repeats. LineLimiter lets one line per
 * kIntervalSeconds through and appends the count held back meanwhile. LineOnChange drops a line
 * equal to the last one it passed. Each filter keeps its state under its own mutex.
 */
#include "core/journal.h"

#include <cstdio>

namespace nembra {

namespace {

constexpr const char* kPrefix = "nembra: ";

// Trailing line ends go; the ones inside become spaces.
std::string oneLine(const std::string& text) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace

void journalLine(const std::string& text) {
    const std::string line = kPrefix + oneLine(text) + '\n';
    // One fwrite: the stream's own lock keeps it whole against other threads.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::optional<std::string> LineLimiter::pass(const std::string& line) {
    const std::int64_t now = clock_.utcSeconds();
    std::lock_guard guard(lock_);
    // Lines at 0, 10, 30 and 61 seconds: the first passes, two are held, and the one at 61 passes
    // with the note for 2. A now earlier than lastLine_ passes at once.
    if (lastLine_ && now >= *lastLine_ && now - *lastLine_ < kIntervalSeconds) {
        ++heldBack_;
        return std::nullopt;
    }
    lastLine_ = now;
    const std::size_t held = heldBack_;
    heldBack_ = 0;
    return held > 0 ? line + note_(held) : line;
}

std::optional<std::string> LineOnChange::pass(const std::string& line) {
    std::lock_guard guard(lock_);
    // last_ starts empty, so the first line always passes.
    if (last_ == line) return std::nullopt;
    last_ = line;
    return line;
}

std::string andMoreSinceLastLine(std::size_t heldBack) {
    return " (and " + std::to_string(heldBack) + " more since the last such line)";
}

}  // namespace nembra
