#pragma once

#include "engine/scene.h"

#include <optional>
#include <vector>

namespace quorvane::desktop {

enum class Key { Left, Right, Escape };

// Where a key touches the screen, in layout units. Left and Right: the shown
// wall arrow on that side (a button bound to a PushButtonMove handler).
// Escape, the first of: the close button of an open panel, the back control
// of a close-up or room view, and, only from the room itself, the menu
// button. Only a button a touch at its centre would reach counts, so a key
// is blocked just as a finger is.
std::optional<Vec2> keyTarget(const engine::Scene& scene, Key key);

// The buttons a touch could reach now (shown, unblocked, on the canvas), by
// node index, in reading order: top to bottom, and left to right in a row.
std::vector<int> focusOrder(const engine::Scene& scene);

// Tab's move: the button after current in focusOrder (before it, with back),
// wrapping around; the first (last) when current is none or out of reach.
std::optional<int> nextFocus(const engine::Scene& scene, std::optional<int> current, bool back);

// The centre of a button, while a touch could reach it.
std::optional<Vec2> reachableCentre(const engine::Scene& scene, int node);

}  // namespace quorvane::desktop
