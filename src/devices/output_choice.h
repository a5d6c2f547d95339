// Which relay board drives the camera page's eight outputs while no output
// module is attached (the module, when there is one, drives them exactly as
// before relay boards were known): the board the setting Outputs names by its
// board id, or, with the setting empty, the first board found.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nembra {

// The index of the chosen board among the attached boards' ids (in list
// order; empty for a board that tells none); nothing when none fits. A named
// board that is not attached leaves the outputs on no board rather than on
// another one, whose relays may switch something else.
std::optional<std::size_t> chooseRelayBoard(std::span<const std::string> boardIds, std::string_view wanted);

}  // namespace nembra
