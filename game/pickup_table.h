#pragma once

// One row of a pickup table: the button on a spot takes what lies there into
// the item bar. The press has no precondition, so a spot's button lies on the
// spot's pictures and goes with them once they are hidden.

#include "game/quorvane_game_manager.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quorvane {

struct QuorvaneGameManager::Pickup {
    using G = QuorvaneGameManager;
    Member handler = nullptr;
    std::vector<SceneObject* G::*> hides{};  // the spot's pictures and buttons
    std::vector<SceneObject* G::*> shows{};  // what taking it uncovers
    std::optional<Item> gives{};             // none: the spot is pulled, not taken
    std::int32_t G::*sets = nullptr;
    std::string_view sound = "Play_Good";
    std::string_view soundAtStart{};  // a second sound, before anything else of the press
};

}  // namespace quorvane
