#include "engine/render/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvane::engine::render {
namespace {

// Vertical samples per pixel row; each row's coverage across is exact.
constexpr int kSubRows = 4;

std::uint8_t toByte(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f); }

// Source over, with the colour's channels in 0..255 and alpha in 0..1.
inline void blend(std::uint8_t* pixel, float red, float green, float blue, float alpha) {
    if (alpha <= 0) return;
    if (alpha >= 1) {
        pixel[0] = toByte(red);
        pixel[1] = toByte(green);
        pixel[2] = toByte(blue);
        pixel[3] = 255;
        return;
    }
    // In whole numbers: alpha in 0..256, channels in 0..255.
    const int weight = static_cast<int>(alpha * 256 + 0.5f);
    const auto mix = [weight](std::uint8_t to, float from) {
        const int source = static_cast<int>(from + 0.5f);
        return static_cast<std::uint8_t>(to + (((source - to) * weight + 128) >> 8));
    };
    pixel[0] = mix(pixel[0], std::clamp(red, 0.0f, 255.0f));
    pixel[1] = mix(pixel[1], std::clamp(green, 0.0f, 255.0f));
    pixel[2] = mix(pixel[2], std::clamp(blue, 0.0f, 255.0f));
    pixel[3] = mix(pixel[3], 255.0f);
}

// Source over for a premultiplied colour: channels in 0..255 already times
// alpha, alpha in 0..1.
inline void blendPremultiplied(std::uint8_t* pixel, float red, float green, float blue, float alpha) {
    if (alpha <= 0) return;
    if (alpha >= 1) {
        pixel[0] = toByte(red);
        pixel[1] = toByte(green);
        pixel[2] = toByte(blue);
        pixel[3] = 255;
        return;
    }
    // In whole numbers: what is kept of the pixel in 0..256.
    const int keep = 256 - static_cast<int>(alpha * 256 + 0.5f);
    const auto over = [keep](std::uint8_t to, float from) {
        const int sum = static_cast<int>(from + 0.5f) + ((to * keep + 128) >> 8);
        return static_cast<std::uint8_t>(std::min(sum, 255));
    };
    pixel[0] = over(pixel[0], red);
    pixel[1] = over(pixel[1], green);
    pixel[2] = over(pixel[2], blue);
    pixel[3] = over(pixel[3], alpha * 255);
}

std::uint8_t* pixelAt(Framebuffer& target, int x, int y) { return target.row(y) + static_cast<std::size_t>(x) * 4; }

}  // namespace

void Painter::setTarget(Framebuffer& target) {
    target_ = &target;
    setClip(0, 0, target.width, target.height);
}

void Painter::setClip(int left, int top, int right, int bottom) {
    clipLeft_ = std::clamp(left, 0, target_->width);
    clipRight_ = std::clamp(right, clipLeft_, target_->width);
    clipTop_ = std::clamp(top, 0, target_->height);
    clipBottom_ = std::clamp(bottom, clipTop_, target_->height);
}

void Painter::clear(Colour colour) {
    const std::uint8_t value[4] = {toByte(colour.r * 255), toByte(colour.g * 255), toByte(colour.b * 255),
                                   toByte(colour.a * 255)};
    const auto width = static_cast<std::size_t>(clipRight_ - clipLeft_);
    if (width == 0 || clipTop_ >= clipBottom_) return;
    // One row by pixel, the others copied from it.
    std::uint8_t* first = pixelAt(*target_, clipLeft_, clipTop_);
    for (std::size_t x = 0; x < width; ++x) std::memcpy(first + x * 4, value, 4);
    for (int y = clipTop_ + 1; y < clipBottom_; ++y) std::memcpy(pixelAt(*target_, clipLeft_, y), first, width * 4);
}

void Painter::blendRow(int y, int from, int to, Colour colour) {
    const float red = colour.r * 255, green = colour.g * 255, blue = colour.b * 255;
    // Most of a row is covered whole: its blend is worked out once, as blend()
    // would work it out for each pixel.
    const std::uint8_t whole[4] = {toByte(red), toByte(green), toByte(blue), 255};
    const int weight = static_cast<int>(colour.a * 256 + 0.5f);
    const int source[4] = {static_cast<int>(std::clamp(red, 0.0f, 255.0f) + 0.5f),
                           static_cast<int>(std::clamp(green, 0.0f, 255.0f) + 0.5f),
                           static_cast<int>(std::clamp(blue, 0.0f, 255.0f) + 0.5f), 255};
    std::uint8_t* row = target_->row(y);
    for (int x = from; x < to; ++x) {
        const float cover = std::min(cover_[static_cast<std::size_t>(x)], 1.0f);
        if (cover < 1) {
            if (cover > 0) blend(row + static_cast<std::size_t>(x) * 4, red, green, blue, colour.a * cover);
            continue;
        }
        int end = x + 1;
        while (end < to && cover_[static_cast<std::size_t>(end)] >= 1) ++end;
        std::uint8_t* span = row + static_cast<std::size_t>(x) * 4;
        const auto bytes = static_cast<std::size_t>(end - x) * 4;
        if (colour.a >= 1) {
            for (std::size_t i = 0; i < bytes; i += 4) std::memcpy(span + i, whole, 4);
        } else if (colour.a > 0) {
            for (std::size_t i = 0; i < bytes; ++i)
                span[i] = static_cast<std::uint8_t>(span[i] + (((source[i % 4] - span[i]) * weight + 128) >> 8));
        }
        x = end - 1;
    }
}

void Painter::fillRect(float left, float top, float right, float bottom, Colour colour) {
    if (colour.a <= 0) return;
    const float clipLeft = static_cast<float>(clipLeft_), clipRight = static_cast<float>(clipRight_);
    left = std::max(left, clipLeft);
    right = std::min(right, clipRight);
    top = std::max(top, static_cast<float>(clipTop_));
    bottom = std::min(bottom, static_cast<float>(clipBottom_));
    if (left >= right || top >= bottom) return;
    const int firstColumn = static_cast<int>(std::floor(left));
    const int lastColumn = std::min(static_cast<int>(std::ceil(right)), clipRight_);
    const int firstRow = static_cast<int>(std::floor(top));
    const int lastRow = std::min(static_cast<int>(std::ceil(bottom)), clipBottom_);
    if (cover_.size() < static_cast<std::size_t>(target_->width) + 1) cover_.resize(static_cast<std::size_t>(target_->width) + 1);
    for (int x = firstColumn; x < lastColumn; ++x) {
        const float from = std::max(left, static_cast<float>(x)), to = std::min(right, static_cast<float>(x + 1));
        cover_[static_cast<std::size_t>(x)] = std::max(0.0f, to - from);
    }
    for (int y = firstRow; y < lastRow; ++y) {
        const float from = std::max(top, static_cast<float>(y)), to = std::min(bottom, static_cast<float>(y + 1));
        Colour rowColour = colour;
        rowColour.a *= std::max(0.0f, to - from);
        blendRow(y, firstColumn, lastColumn, rowColour);
    }
}

void Painter::fillPath(const Path& path, Colour colour) {
    fillContours(path.points, path.contourEnds, 0, path.contourEnds.size(), colour);
}

void Painter::fillContours(const std::vector<Vec2>& points, const std::vector<std::size_t>& contourEnds,
                           std::size_t firstContour, std::size_t contours, Colour colour) {
    if (colour.a <= 0 || contours == 0) return;
    std::size_t start = firstContour == 0 ? 0 : contourEnds[firstContour - 1];
    if (contourEnds[firstContour + contours - 1] < start + 3) return;
    edges_.clear();
    float minX = points[start].x, maxX = minX, minY = points[start].y, maxY = minY;
    for (std::size_t contour = firstContour; contour < firstContour + contours; ++contour) {
        const std::size_t end = contourEnds[contour];
        for (std::size_t i = start; i < end; ++i) {
            const Vec2 from = points[i];
            const Vec2 to = points[i + 1 < end ? i + 1 : start];
            minX = std::min(minX, from.x);
            maxX = std::max(maxX, from.x);
            minY = std::min(minY, from.y);
            maxY = std::max(maxY, from.y);
            if (from.y == to.y || !std::isfinite(from.x + from.y + to.x + to.y)) continue;
            const bool down = to.y > from.y;
            const Vec2 top = down ? from : to, bottom = down ? to : from;
            edges_.push_back({top.x, top.y, bottom.y, (bottom.x - top.x) / (bottom.y - top.y), down ? 1 : -1});
        }
        start = end;
    }
    if (edges_.empty()) return;
    const int firstRow = std::max(clipTop_, static_cast<int>(std::floor(minY)));
    const int lastRow = std::min(clipBottom_, static_cast<int>(std::ceil(maxY)));
    const int firstColumn = std::max(clipLeft_, static_cast<int>(std::floor(minX)));
    const int lastColumn = std::min(clipRight_, static_cast<int>(std::ceil(maxX)) + 1);
    if (firstRow >= lastRow || firstColumn >= lastColumn) return;
    if (cover_.size() < static_cast<std::size_t>(target_->width) + 1) cover_.resize(static_cast<std::size_t>(target_->width) + 1);
    const float clipLeft = static_cast<float>(firstColumn), clipRight = static_cast<float>(lastColumn);
    constexpr float kWeight = 1.0f / kSubRows;

    for (int y = firstRow; y < lastRow; ++y) {
        std::fill(cover_.begin() + firstColumn, cover_.begin() + lastColumn, 0.0f);
        bool any = false;
        for (int sub = 0; sub < kSubRows; ++sub) {
            const float sampleY = static_cast<float>(y) + (static_cast<float>(sub) + 0.5f) * kWeight;
            crossings_.clear();
            for (const Edge& edge : edges_)
                if (sampleY >= edge.y0 && sampleY < edge.y1)
                    crossings_.push_back({edge.x0 + (sampleY - edge.y0) * edge.slope, edge.direction});
            if (crossings_.size() < 2) continue;
            std::sort(crossings_.begin(), crossings_.end(),
                      [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
            int winding = 0;
            float spanStart = 0;
            for (const Crossing& crossing : crossings_) {
                const int before = winding;
                winding += crossing.direction;
                if (before == 0 && winding != 0) spanStart = crossing.x;
                if (before == 0 || winding != 0) continue;
                const float from = std::max(spanStart, clipLeft), to = std::min(crossing.x, clipRight);
                if (from >= to) continue;
                any = true;
                const int first = static_cast<int>(from), last = static_cast<int>(to);
                if (first == last) {
                    cover_[static_cast<std::size_t>(first)] += kWeight * (to - from);
                    continue;
                }
                cover_[static_cast<std::size_t>(first)] += kWeight * (static_cast<float>(first + 1) - from);
                for (int x = first + 1; x < last; ++x) cover_[static_cast<std::size_t>(x)] += kWeight;
                if (last < lastColumn) cover_[static_cast<std::size_t>(last)] += kWeight * (to - static_cast<float>(last));
            }
        }
        if (any) blendRow(y, firstColumn, lastColumn, colour);
    }
}

void Painter::drawPixels(const PixelView& view, const Affine& toPixels, Colour tint) {
    if (!view.data || view.width <= 0 || view.height <= 0 || tint.a <= 0) return;
    // The inverse: pixel -> view.
    Affine back;
    if (!toPixels.invert(back)) return;
    const float width = static_cast<float>(view.width), height = static_cast<float>(view.height);
    const Vec2 corners[4] = {toPixels.apply({0, 0}), toPixels.apply({width, 0}), toPixels.apply({0, height}),
                             toPixels.apply({width, height})};
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Vec2& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    const int firstColumn = std::max(clipLeft_, static_cast<int>(std::floor(minX)));
    const int lastColumn = std::min(clipRight_, static_cast<int>(std::ceil(maxX)));
    const int firstRow = std::max(clipTop_, static_cast<int>(std::floor(minY)));
    const int lastRow = std::min(clipBottom_, static_cast<int>(std::ceil(maxY)));

    if (firstRow >= lastRow || firstColumn >= lastColumn) return;

    // Where one pixel samples along one axis: the two texels either side of
    // its centre (clamped to the view, in bytes from its start) and the
    // weight of the second. Outside the view the pixel is left alone.
    const auto along = [](float at, float size, int count, std::size_t step) {
        Tap tap;
        tap.inside = at >= 0 && at < size;
        const float position = at - 0.5f;
        const int first = static_cast<int>(std::floor(position));
        tap.weight = position - static_cast<float>(first);
        tap.near = static_cast<std::size_t>(std::clamp(first, 0, count - 1)) * step;
        tap.far = static_cast<std::size_t>(std::clamp(first + 1, 0, count - 1)) * step;
        return tap;
    };
    const auto channels = static_cast<std::size_t>(view.channels);
    // Most sprites are drawn as they are: no tint to multiply by.
    const bool plain = tint.r >= 1 && tint.g >= 1 && tint.b >= 1 && tint.a >= 1;
    const float tintRed = tint.r * tint.a, tintGreen = tint.g * tint.a, tintBlue = tint.b * tint.a;
    const auto stride = static_cast<std::size_t>(view.stride);
    // Upright (not turned), as sprites mostly are: a pixel's column alone says
    // where it samples across and its row alone where down, so each is worked
    // out once.
    const bool upright = toPixels.b == 0 && toPixels.c == 0;
    if (upright) {
        columns_.resize(static_cast<std::size_t>(lastColumn - firstColumn));
        for (int x = firstColumn; x < lastColumn; ++x)
            columns_[static_cast<std::size_t>(x - firstColumn)] =
                along(back.a * (static_cast<float>(x) + 0.5f) + back.tx, width, view.width, channels);
    }
    for (int y = firstRow; y < lastRow; ++y) {
        const float centreY = static_cast<float>(y) + 0.5f;
        Tap down;
        if (upright) {
            down = along(back.d * centreY + back.ty, height, view.height, stride);
            if (!down.inside) continue;
        }
        std::uint8_t* row = target_->row(y);
        for (int x = firstColumn; x < lastColumn; ++x) {
            Tap across;
            if (upright) {
                across = columns_[static_cast<std::size_t>(x - firstColumn)];
            } else {
                const Vec2 at = back.apply({static_cast<float>(x) + 0.5f, centreY});
                across = along(at.x, width, view.width, channels);
                down = along(at.y, height, view.height, stride);
            }
            if (!across.inside || !down.inside) continue;
            const std::uint8_t* t00 = view.data + down.near + across.near;
            const std::uint8_t* t10 = view.data + down.near + across.far;
            const std::uint8_t* t01 = view.data + down.far + across.near;
            const std::uint8_t* t11 = view.data + down.far + across.far;
            if (view.palette) {
                t00 = view.palette + static_cast<std::size_t>(*t00) * 4;
                t10 = view.palette + static_cast<std::size_t>(*t10) * 4;
                t01 = view.palette + static_cast<std::size_t>(*t01) * 4;
                t11 = view.palette + static_cast<std::size_t>(*t11) * 4;
            }
            // A coverage mask is white, premultiplied: its one value in every channel.
            const bool coverage = view.channels == 1 && !view.palette;
            const std::size_t alphaAt = coverage ? 0 : 3;
            // Where all four are clear the sample is clear, as round a sprite's shape.
            if ((t00[alphaAt] | t10[alphaAt] | t01[alphaAt] | t11[alphaAt]) == 0) continue;
            // Bilinear in whole numbers: weights in 0..256, the sum back to 0..255.
            const int wx = static_cast<int>(across.weight * 256 + 0.5f), wy = static_cast<int>(down.weight * 256 + 0.5f);
            int sample[4];
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t c = coverage ? 0 : i;
                const int top = t00[c] * (256 - wx) + t10[c] * wx, bottom = t01[c] * (256 - wx) + t11[c] * wx;
                sample[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
            }
            std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
            if (plain) {
                if (sample[3] >= 255) {
                    pixel[0] = static_cast<std::uint8_t>(sample[0]);
                    pixel[1] = static_cast<std::uint8_t>(sample[1]);
                    pixel[2] = static_cast<std::uint8_t>(sample[2]);
                    pixel[3] = 255;
                } else {
                    const int keep = 255 - sample[3];
                    for (std::size_t i = 0; i < 4; ++i)
                        pixel[i] = static_cast<std::uint8_t>(std::min(255, sample[i] + (pixel[i] * keep + 127) / 255));
                }
                continue;
            }
            blendPremultiplied(pixel, static_cast<float>(sample[0]) * tintRed, static_cast<float>(sample[1]) * tintGreen,
                               static_cast<float>(sample[2]) * tintBlue, static_cast<float>(sample[3]) / 255.0f * tint.a);
        }
    }
}

void Painter::drawMask(const PixelView& mask, int x, int y, Colour tint) {
    if (!mask.data || tint.a <= 0) return;
    const float red = tint.r * 255, green = tint.g * 255, blue = tint.b * 255;
    const int firstRow = std::max(clipTop_, y), lastRow = std::min(clipBottom_, y + mask.height);
    const int firstColumn = std::max(clipLeft_, x), lastColumn = std::min(clipRight_, x + mask.width);
    for (int row = firstRow; row < lastRow; ++row) {
        const std::uint8_t* source =
            mask.data + static_cast<std::size_t>(row - y) * static_cast<std::size_t>(mask.stride);
        for (int column = firstColumn; column < lastColumn; ++column) {
            const std::uint8_t coverage = source[column - x];
            if (coverage) blend(pixelAt(*target_, column, row), red, green, blue, tint.a * coverage / 255.0f);
        }
    }
}

}  // namespace quorvane::engine::render
