// The eight outputs of the channel module: states, hold flags, switching the
// module's outputs and the release of the channels that are not held. Every
// operation takes the matrix's lock, so the tick's release step, the camera
// page's updates and the writes to the module never interleave.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/settings.h"
#include "core/station_state.h"

namespace nembra {

struct ChannelState {
    ChannelArray chanS{};  // 0 off, above 0 on
    ChannelArray chanU{};  // 0 not held, anything else held
    bool releasePending = false;
};

// Where the outputs are switched: the checked-out module, which knows its
// own report, or nothing.
class OutputModule {
public:
    virtual ~OutputModule() = default;
    // Bit i of the mask switches output i on. False when the write failed.
    virtual bool setOutputs(std::uint8_t mask) = 0;
};

// Bit i set when channel i is on (its state above 0).
std::uint8_t channelMask(const ChannelArray& chanS);

class ChannelMatrix {
public:
    // `state` keeps checkS and checkU in its settings.
    explicit ChannelMatrix(StationState& state) : state_(state) {}

    // Takes the stored states from the settings (start-up). Throws
    // ConvertError when checkS or checkU is not eight digits.
    void loadFromSettings();

    // The module to write to; nullptr when it is absent. Main thread.
    void setModule(OutputModule* module);

    // Writes the outputs and arms the release of the channels not held.
    void applyChannels();

    // On every tick: once after an apply, switches the channels that are not
    // held off and writes the outputs again.
    void releaseStep();

    // Stores the arrays as checkS and checkU and rewrites settings.ini.
    // Throws FileError; the settings list keeps the new values.
    void saveChannels();

    // Changes the arrays under the lock.
    void update(const std::function<void(ChannelState&)>& change);

    ChannelState snapshot() const;

private:
    void writeOutputsLocked();

    StationState& state_;
    mutable std::mutex lock_;  // guards everything below; taken before the settings' lock
    ChannelState channels_;
    OutputModule* module_ = nullptr;
};

}  // namespace nembra
