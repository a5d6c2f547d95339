// An output module that records every output mask set on it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/channel_matrix.h"

namespace nembra::test {

struct RecordingModule : OutputModule {
    std::vector<std::uint8_t> masks;
    bool setOutputs(std::uint8_t mask) override {
        masks.push_back(mask);
        return true;
    }
};

}  // namespace nembra::test
