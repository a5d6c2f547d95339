#include "devices/thermometers/temper/temper_stick.h"

#include <algorithm>
#include <array>

namespace nembra {

namespace {

constexpr std::size_t kReportBuffer = 65;  // report ID and up to 64 data bytes
constexpr int kMaxDroppedReports = 16;     // a chattering device must not hold a round forever

}  // namespace

TemperStick::TemperStick(HidLink& link, TemperTimings timings, const std::atomic<bool>* cancel)
    : link_(link), timings_(timings), cancel_(cancel) {}

std::vector<std::uint8_t> TemperStick::readFirmware() {
    std::vector<std::uint8_t> best;
    for (int tries = 0; tries < kFirmwareTries && !gone_ && !cancelled(); ++tries) {
        auto name = ask(kFirmwareCommand, 2);
        if (name.size() > best.size()) best = std::move(name);
        if (best.size() >= kFirmwareSize) {
            best.resize(kFirmwareSize);
            break;
        }
    }
    return best;
}

std::optional<TemperReading> TemperStick::read(const TemperFamily& family) {
    std::optional<TemperReading> unchanged;  // what a stuck-looking answer said
    for (int tries = 0; tries < kAnswerTries && !gone_ && !cancelled(); ++tries) {
        const auto answer = ask(kReadCommand, temperAnswerReports(family));
        const auto reading = decodeTemperAnswer(family, answer);
        if (!reading) continue;  // short, or not this family's shape
        const bool stuck = isStuck(answer);
        remember(answer);
        if (!stuck) return reading;
        unchanged = reading;
    }
    return unchanged;
}

std::vector<std::uint8_t> TemperStick::sampleAnswer() { return ask(kReadCommand, 2); }

// Writes the command and gathers the data bytes of up to `reports` reports.
std::vector<std::uint8_t> TemperStick::ask(const std::uint8_t (&command)[8], std::size_t reports) {
    dropPendingReports();
    std::array<std::uint8_t, 9> out{};  // report ID 0: the interface has no numbered reports
    std::copy(std::begin(command), std::end(command), out.begin() + 1);
    std::vector<std::uint8_t> answer;
    if (!link_.write(out.data(), out.size())) return answer;
    std::uint8_t buffer[kReportBuffer];
    for (std::size_t n = 0; n < reports && !cancelled(); ++n) {
        const int got = link_.read(buffer, sizeof buffer, n == 0 ? timings_.firstReportMs : timings_.nextReportMs);
        if (got < 0) gone_ = true;
        if (got <= 1) break;
        answer.insert(answer.end(), buffer + 1, buffer + got);  // after the report ID
    }
    return answer;
}

// A report that came late for the last command must not pass for the
// answer to the next one.
void TemperStick::dropPendingReports() {
    std::uint8_t buffer[kReportBuffer];
    for (int n = 0; n < kMaxDroppedReports; ++n) {
        const int got = link_.read(buffer, sizeof buffer, 0);
        if (got < 0) gone_ = true;
        if (got <= 0) return;
    }
}

bool TemperStick::isStuck(const std::vector<std::uint8_t>& answer) const {
    return recent_.size() >= kStuckRepeats && std::all_of(recent_.end() - kStuckRepeats, recent_.end(),
                                                          [&](const auto& before) { return before == answer; });
}

void TemperStick::remember(const std::vector<std::uint8_t>& answer) {
    recent_.push_back(answer);
    if (recent_.size() > kStuckRepeats) recent_.pop_front();
}

}  // namespace nembra
