/*
 * Drives the output module's eight channels from the shared channel state. Each write turns chanS
 * into a one-byte bitmask report. applyChannels marks a release as pending, and a later
 * releaseStep zeroes each channel whose chanU entry is zero, then writes again. Every operation
 * holds the shared state's lock, so module swaps, writes and edits never overlap.
 */
#include "devices/channel_matrix.h"

#include "app/settings_file.h"

namespace nembra {

std::uint8_t channelMask(const ChannelArray& chanS) {
    // Bit i is set when channel i is above zero: chanS {1,0,3,0,0,0,0,0} gives the mask 0x05.
    std::uint8_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (chanS[i] > 0) mask |= static_cast<std::uint8_t>(1u << i);
    return mask;
}

void ChannelMatrix::setModule(OutputReportSink* module) {
    std::lock_guard guard(state_.lock);
    module_ = module;
}

void ChannelMatrix::writeChannelReportLocked() {
    if (!module_) return;
    // The buffer is zeroed, but only its first two bytes, the report ID and the mask, are sent.
    std::array<std::uint8_t, 129> report{};
    report[0] = 0;  // report ID
    report[1] = channelMask(state_.channels.chanS);
    module_->writeOutputReport(report.data(), 2);  // a failed write waits for the next one
}

void ChannelMatrix::applyChannels() {
    std::lock_guard guard(state_.lock);
    writeChannelReportLocked();
    state_.channels.releasePending = true;
}

void ChannelMatrix::releaseStep() {
    std::lock_guard guard(state_.lock);
    auto& c = state_.channels;
    if (!c.releasePending) return;
    for (int i = 0; i < 8; ++i)
        if (c.chanU[i] == 0) c.chanS[i] = 0;
    writeChannelReportLocked();
    c.releasePending = false;
}

void ChannelMatrix::saveChannels() {
    std::lock_guard guard(state_.lock);
    state_.settings.setValue("checkS", channelString(state_.channels.chanS));
    state_.settings.setValue("checkU", channelString(state_.channels.chanU));
    saveSettingsFile(state_.paths.settingsPath, state_.settings);
}

void ChannelMatrix::update(const std::function<void(ChannelState&)>& change) {
    std::lock_guard guard(state_.lock);
    change(state_.channels);
}

ChannelState ChannelMatrix::snapshot() const {
    std::lock_guard guard(state_.lock);
    return state_.channels;
}

}  // namespace nembra
