#pragma once

#include "engine/scene.h"

#include <optional>

namespace quorvane::desktop {

enum class Key { Left, Right, Escape };

// Where a key touches the screen, in layout units: the shown wall arrow on
// that side (a button bound to a PushButtonMove handler), or for Escape the
// menu's close button, else its open button. Only a button a touch at its
// centre would reach counts, so a key is blocked just as a finger is.
std::optional<Vec2> keyTarget(const engine::Scene& scene, Key key);

}  // namespace quorvane::desktop
