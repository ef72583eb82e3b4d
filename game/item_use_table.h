#pragma once

// One row of the item-use table: a branch of a use handler. The handler tries
// its rows in table order; a row runs when its flags stand as it needs and its
// item is held. A handler that both halves of the story share has a row per
// half, each with flags that only its own half can meet.

#include "game/quorvane_game_manager.h"

#include <string_view>
#include <vector>

namespace quorvane {

struct QuorvaneGameManager::ItemUse {
    using G = QuorvaneGameManager;
    // A flag compared with an exact value: a stored 2 is neither 1 nor 0.
    struct FlagTest {
        std::int32_t G::*flag = nullptr;
        std::int32_t value = 0;
    };
    struct Trigger {
        Animator* G::*animator = nullptr;
        std::string_view trigger;
    };
    struct FollowUp {
        Member step = nullptr;
        double seconds = 0;  // after the press
    };

    Member handler = nullptr;
    std::vector<FlagTest> needs{};
    Item held = Item::Needle;
    std::int32_t G::*sets = nullptr;  // the use's own flag: set, saved, and never met twice

    // What the press does at once, besides taking the item out of the bar.
    std::vector<SceneObject* G::*> hides{};
    std::vector<SceneObject* G::*> shows{};
    std::vector<Trigger> fires{};
    std::vector<std::string_view> sounds{};  // posted in this order
    std::vector<double> blocks{};            // each shows the input block and ends it after so long
    std::vector<FollowUp> followUps{};
    bool releases = false;  // the use lets go of the item: its selection is cleared after the save
};

}  // namespace quorvane
