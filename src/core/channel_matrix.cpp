/*
 * Keeps the eight channel states and hold flags under one lock and mirrors the states onto the
 * output module as a bit mask. applyChannels writes the current states and arms a release. The
 * next releaseStep switches off every channel whose hold flag is 0 and writes again, so unheld
 * channels stay on only until then.
 */
#include "core/channel_matrix.h"

#include "core/setting_keys.h"

namespace nembra {

// Example: chanS {0,3,0,0,0,0,0,1} sets bits 1 and 7, giving 0x82 (130), since any value above 0
// counts as on.
std::uint8_t channelMask(const ChannelArray& chanS) {
    std::uint8_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (chanS[i] > 0) mask |= static_cast<std::uint8_t>(1u << i);
    return mask;
}

void ChannelMatrix::loadFromSettings() {
    // Parsed before the lock is taken, so a ConvertError leaves the arrays as they were.
    const auto loaded =
        parseChannelStrings(state_.settingValue(keys::checkS.name), state_.settingValue(keys::checkU.name));
    std::lock_guard guard(lock_);
    channels_.chanS = loaded.states;
    channels_.chanU = loaded.holds;
}

void ChannelMatrix::setModule(OutputModule* module) {
    std::lock_guard guard(lock_);
    module_ = module;
}

void ChannelMatrix::writeOutputsLocked() {
    if (module_) module_->setOutputs(channelMask(channels_.chanS));  // a failed write waits for the next one
}

void ChannelMatrix::applyChannels() {
    std::lock_guard guard(lock_);
    writeOutputsLocked();
    channels_.releasePending = true;
}

void ChannelMatrix::releaseStep() {
    std::lock_guard guard(lock_);
    if (!channels_.releasePending) return;
    for (int i = 0; i < 8; ++i)
        if (channels_.chanU[i] == 0) channels_.chanS[i] = 0;
    writeOutputsLocked();
    channels_.releasePending = false;
}

void ChannelMatrix::saveChannels() {
    std::lock_guard guard(lock_);
    state_.saveSettingValues({{std::string(keys::checkS.name), channelString(channels_.chanS)},
                              {std::string(keys::checkU.name), channelString(channels_.chanU)}});
}

// The callback runs while lock_ is held, so calling another method of this matrix from it blocks
// forever on the non-recursive mutex.
void ChannelMatrix::update(const std::function<void(ChannelState&)>& change) {
    std::lock_guard guard(lock_);
    change(channels_);
}

ChannelState ChannelMatrix::snapshot() const {
    std::lock_guard guard(lock_);
    return channels_;
}

}  // namespace nembra
