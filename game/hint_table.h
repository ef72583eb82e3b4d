#pragma once

#include "game/quorvane_game_manager.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvane::hints {

// One sentence of the hint panel in the three languages.
struct HintText {
    std::string_view english, japanese, korean;
};

// A rule holds when its progress flag equals value exactly; text is the
// number (from 1) of the sentence it shows.
struct HintRule {
    std::int32_t QuorvaneGameManager::*flag;
    std::int32_t value;
    int text;
};

// Each list runs from the end of its half of the story back to the start, so
// the last rule that holds names the earliest step not yet done.
std::span<const HintRule> firstHalfRules();
std::span<const HintRule> secondHalfRules();

// The sentence with this number, 1 to 54.
const HintText& hintText(int number);
inline constexpr int kHintTextCount = 54;

}  // namespace quorvane::hints
