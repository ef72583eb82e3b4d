/*
 * Computes the pose of a clip at a given time by sampling each property on its own. The time is
 * clamped, the two keys around it are found among those that give the property, and the eased
 * fraction between them blends their values. A property no key gives is left as it was in the
 * pose.
 */
#include "engine/animation.h"

#include <algorithm>

namespace quorvane::engine {

float ease(Ease curve, float u) {
    u = std::clamp(u, 0.0f, 1.0f);
    switch (curve) {
    case Ease::Linear: return u;
    case Ease::In: return u * u;
    case Ease::Out: return u * (2 - u);
    // The two halves meet at 0.5. For u = 0.75 the second gives 1 - 2 * 0.25 * 0.25 = 0.875.
    case Ease::InOut: return u < 0.5f ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u);
    }
    return u;
}

namespace {

float lerp(float from, float to, float u) { return from + (to - from) * u; }
Vec2 lerp(Vec2 from, Vec2 to, float u) { return {lerp(from.x, to.x, u), lerp(from.y, to.y, u)}; }

// Samples one property over the keys that give it; false when none does.
template <class Value, class Get>
bool sample(const Clip& clip, float time, Get get, Value& out) {
    // Relies on keys in rising time order, since the search stops at the first fitting key at or
    // after time.
    const Keyframe* before = nullptr;
    for (const Keyframe& key : clip.keys) {
        const auto& value = get(key);
        if (!value) continue;
        if (key.time >= time) {
            if (!before || key.time <= before->time) {
                out = *value;
            } else {
                const float u = (time - before->time) / (key.time - before->time);
                // The easing is that of the later key. With keys at 1 and 3 seconds, time 2.5
                // gives u = 0.75 before easing.
                out = lerp(*get(*before), *value, ease(key.ease, u));
            }
            return true;
        }
        before = &key;
    }
    // Past the last key that gives the property, its value holds.
    if (!before) return false;
    out = *get(*before);
    return true;
}

}  // namespace

void applyClip(const Clip& clip, float time, Pose& pose) {
    time = std::clamp(time, 0.0f, clip.duration);
    sample(clip, time, [](const Keyframe& key) -> const auto& { return key.position; }, pose.offset);
    sample(clip, time, [](const Keyframe& key) -> const auto& { return key.scale; }, pose.scale);
    sample(clip, time, [](const Keyframe& key) -> const auto& { return key.rotation; }, pose.rotation);
    sample(clip, time, [](const Keyframe& key) -> const auto& { return key.alpha; }, pose.alpha);
}

}  // namespace quorvane::engine
