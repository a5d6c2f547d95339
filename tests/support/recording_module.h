// An output module that records every report written to it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/channel_matrix.h"

namespace nembra::test {

struct RecordingModule : OutputReportSink {
    std::vector<std::vector<std::uint8_t>> reports;
    bool writeOutputReport(const std::uint8_t* data, std::size_t size) override {
        reports.emplace_back(data, data + size);
        return true;
    }
};

}  // namespace nembra::test
