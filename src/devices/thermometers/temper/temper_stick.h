// The conversation with one TEMPer stick over its open sensor interface:
// ask for the firmware name, ask for readings. The sticks answer a command
// with one or two 8-byte input reports; some answer too little, some keep
// giving the answer before (they "stick") until asked again, so both are
// asked again a few times.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "devices/hid_backend.h"
#include "devices/thermometers/temper/temper_decoding.h"

namespace nembra {

struct TemperTimings {
    int firstReportMs = 400;  // from a command to its first report
    int nextReportMs = 100;   // between the reports of one answer
};

class TemperStick {
public:
    static constexpr int kFirmwareTries = 5;
    static constexpr int kAnswerTries = 3;
    // An answer identical to this many answers before it is taken for a
    // stuck one and asked again; a value that still does not change is
    // taken as it is.
    static constexpr std::size_t kStuckRepeats = 2;

    // Output reports, without the report-ID byte the link needs before them.
    static constexpr std::uint8_t kReadCommand[8] = {0x01, 0x80, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};
    static constexpr std::uint8_t kFirmwareCommand[8] = {0x01, 0x86, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00};
    static constexpr std::size_t kFirmwareSize = 16;

    // `link` outlives the stick. `cancel`, where given, ends a conversation
    // between two reports when it turns true.
    explicit TemperStick(HidLink& link, TemperTimings timings = {}, const std::atomic<bool>* cancel = nullptr);

    // The firmware name's 16 bytes as the stick gave them; fewer when it
    // never gave them all, empty when it gave nothing.
    std::vector<std::uint8_t> readFirmware();

    // One reading decoded by `family`; nothing when no good answer came.
    std::optional<TemperReading> read(const TemperFamily& family);

    // The data of the reports that answer one read command (up to two
    // reports), as a sample of a stick whose firmware is unknown.
    std::vector<std::uint8_t> sampleAnswer();

    // The device went away during a conversation.
    bool gone() const { return gone_; }

private:
    std::vector<std::uint8_t> ask(const std::uint8_t (&command)[8], std::size_t reports);
    void dropPendingReports();
    bool isStuck(const std::vector<std::uint8_t>& answer) const;
    void remember(const std::vector<std::uint8_t>& answer);
    bool cancelled() const { return cancel_ && cancel_->load(); }

    HidLink& link_;
    TemperTimings timings_;
    const std::atomic<bool>* cancel_;
    std::deque<std::vector<std::uint8_t>> recent_;  // the last answers to the read command, newest last
    bool gone_ = false;
};

}  // namespace nembra
