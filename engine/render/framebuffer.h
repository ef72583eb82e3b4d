#pragma once

#include "platform/scene_object.h"

#include <cstdint>
#include <vector>

namespace quorvane::engine::render {

// Pixels in rows from the top, four bytes each: red, green, blue, alpha.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    void resize(int newWidth, int newHeight);
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4; }
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    }
};

// What the renderer draws into and a backend presents.
using Framebuffer = Image;

// Where the portrait layout lands in a framebuffer: scaled to fit whole and
// centred, the rest left as bars.
// The canvas covers whole pixels, so a full-screen cover leaves no seam; the
// two scales differ by less than a pixel's worth.
struct Viewport {
    float scaleX = 1, scaleY = 1;  // pixels per layout unit
    float originX = 0;             // the pixel of layout (0, 0), the canvas centre
    float originY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // the canvas in pixels, right/bottom excluded

    Vec2 toPixels(Vec2 layout) const { return {originX + layout.x * scaleX, originY + layout.y * scaleY}; }
    Vec2 toLayout(Vec2 pixel) const { return {(pixel.x - originX) / scaleX, (pixel.y - originY) / scaleY}; }
};

Viewport fitLayout(Vec2 layoutSize, int width, int height);

}  // namespace quorvane::engine::render
