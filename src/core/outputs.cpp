/*
 * Changes the channels in memory, saves them, then switches; when the save fails it switches only
 * under switchAnyway and rethrows the FileError either way.
 */
#include "core/outputs.h"

#include "core/errors.h"

namespace nembra {

void switchOutputs(ChannelMatrix& channels, const std::function<void(ChannelState&)>& change,
                   WhenSaveFails whenSaveFails) {
    channels.update(change);
    try {
        channels.saveChannels();
    } catch (const FileError&) {
        if (whenSaveFails == WhenSaveFails::switchAnyway) channels.applyChannels();
        throw;
    }
    channels.applyChannels();
}

}  // namespace nembra
