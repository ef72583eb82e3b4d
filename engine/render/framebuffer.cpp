/*
 * Clears pixel buffers to a new size, and fits a layout into one at a single scale, rounded to
 * whole pixels and centred.
 */
#include "engine/render/framebuffer.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine::render {

void Image::resize(int newWidth, int newHeight) {
    width = std::max(0, newWidth);
    height = std::max(0, newHeight);
    // Wipes the old content even when the size is unchanged.
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

Viewport fitLayout(Vec2 layoutSize, int width, int height) {
    Viewport view;
    if (width <= 0 || height <= 0 || layoutSize.x <= 0 || layoutSize.y <= 0) return view;
    const float scale = std::min(static_cast<float>(width) / layoutSize.x, static_cast<float>(height) / layoutSize.y);
    // At least 1, so a very thin layout cannot round to 0 and make toLayout divide by zero.
    const int canvasWidth = std::clamp(static_cast<int>(std::lround(layoutSize.x * scale)), 1, width);
    const int canvasHeight = std::clamp(static_cast<int>(std::lround(layoutSize.y * scale)), 1, height);
    // An odd spare pixel goes right or below: width 301 with a 200 canvas gives left 50, right
    // 250, bars of 50 and 51.
    view.left = (width - canvasWidth) / 2;
    view.top = (height - canvasHeight) / 2;
    view.right = view.left + canvasWidth;
    view.bottom = view.top + canvasHeight;
    view.scaleX = static_cast<float>(canvasWidth) / layoutSize.x;
    view.scaleY = static_cast<float>(canvasHeight) / layoutSize.y;
    view.originX = static_cast<float>(view.left) + static_cast<float>(canvasWidth) / 2;
    view.originY = static_cast<float>(view.top) + static_cast<float>(canvasHeight) / 2;
    return view;
}

}  // namespace quorvane::engine::render
