#pragma once

#include "engine/scene_file.h"
#include "platform/scene_object.h"

namespace quorvane::engine {

// What a clip does to its object on top of the object's own state: an
// offset, a scale and a turn about its centre, and a fade; all carry to the
// children.
struct Pose {
    Vec2 offset;
    Vec2 scale{1, 1};
    float rotation = 0;  // degrees, clockwise on the screen
    float alpha = 1;
    friend bool operator==(const Pose&, const Pose&) = default;
};

// Sets the properties the clip animates to their value at time seconds
// (clamped to the clip); the others keep what they have. Allocates nothing.
void applyClip(const Clip& clip, float time, Pose& pose);

// The eased fraction of a stretch between two keys, for u in 0..1.
float ease(Ease curve, float u);

}  // namespace quorvane::engine
