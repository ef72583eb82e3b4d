#pragma once

#include "platform/scene_object.h"

#include <array>
#include <cstddef>
#include <optional>

namespace quorvane::web {

// Taps from the browser's pointer events (touch, pen and mouse alike), in
// framebuffer pixels. A tap is a pointer lifted near where it went down, and
// it lands where it went down; a pointer that wandered further (a swipe) or
// that the browser cancelled taps nothing. Every pointer is followed on its
// own, by its id, so a thumb resting on the screen does not stop another
// finger's tap.
//
// Taps are delivered on the lift because only then does a touch count as a
// user gesture, which the browser demands before it opens a page, shares or
// plays sound.
class PointerTaps {
public:
    explicit PointerTaps(float slopPixels) : slop_(slopPixels) {}

    // How far a pointer may move and still tap, in pixels.
    void setSlop(float pixels) { slop_ = pixels; }

    void down(int pointer, Vec2 at);
    void move(int pointer, Vec2 at);
    // The point to tap, when this lift completes a tap.
    std::optional<Vec2> up(int pointer, Vec2 at);
    void cancel(int pointer);

private:
    // More fingers than a hand has are not followed.
    static constexpr std::size_t kMaxPointers = 10;
    struct Pointer {
        int id = 0;
        bool down = false;
        Vec2 downAt;
        bool wandered = false;
    };
    Pointer* find(int pointer);
    bool near(const Pointer& pointer, Vec2 at) const;

    float slop_;
    std::array<Pointer, kMaxPointers> pointers_{};  // those down, in any slots
};

}  // namespace quorvane::web
