#include "engine/render/framebuffer.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine::render {

void Image::resize(int newWidth, int newHeight) {
    width = std::max(0, newWidth);
    height = std::max(0, newHeight);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

Viewport fitLayout(Vec2 layoutSize, int width, int height) {
    Viewport view;
    if (width <= 0 || height <= 0 || layoutSize.x <= 0 || layoutSize.y <= 0) return view;
    view.scale = std::min(static_cast<float>(width) / layoutSize.x, static_cast<float>(height) / layoutSize.y);
    view.originX = static_cast<float>(width) / 2;
    view.originY = static_cast<float>(height) / 2;
    view.left = std::max(0, static_cast<int>(std::lround(view.originX - layoutSize.x * view.scale / 2)));
    view.right = std::min(width, static_cast<int>(std::lround(view.originX + layoutSize.x * view.scale / 2)));
    view.top = std::max(0, static_cast<int>(std::lround(view.originY - layoutSize.y * view.scale / 2)));
    view.bottom = std::min(height, static_cast<int>(std::lround(view.originY + layoutSize.y * view.scale / 2)));
    return view;
}

}  // namespace quorvane::engine::render
