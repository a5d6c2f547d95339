// The one output command: change the channel arrays, store them as checkS
// and checkU, switch the module's outputs and arm the release of the
// channels that are not held (the next tick switches those off again). The
// camera page, the home-automation commands and every later caller switch
// the outputs through it.
#pragma once

#include <functional>

#include "core/channel_matrix.h"

namespace nembra {

// What a failed save does to the switching.
enum class WhenSaveFails {
    // The outputs stay as they are: the person at the camera page sees the
    // request fail and can try again, and what is switched never differs
    // from what a restart would restore.
    dontSwitch,
    // The outputs are switched anyway: a remote command has no one to retry
    // it, and the controller that sent it already shows the new state; the
    // caller reports the failed save instead.
    switchAnyway,
};

// Changes the arrays, saves them, then switches. When the save fails the
// new states stay in memory and FileError is thrown, after switching with
// WhenSaveFails::switchAnyway, before it with dontSwitch.
void switchOutputs(ChannelMatrix& channels, const std::function<void(ChannelState&)>& change,
                   WhenSaveFails whenSaveFails);

}  // namespace nembra
