/*
 * Picks the first board with the wanted id; an empty wanted matches any board.
 */
#include "devices/output_choice.h"

namespace nembra {

std::optional<std::size_t> chooseRelayBoard(std::span<const std::string> boardIds, std::string_view wanted) {
    for (std::size_t i = 0; i < boardIds.size(); ++i)
        if (wanted.empty() || boardIds[i] == wanted) return i;
    // No boards, or none with that id.
    return std::nullopt;
}

}  // namespace nembra
