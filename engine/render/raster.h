#pragma once

#include "engine/render/framebuffer.h"
#include "engine/scene.h"

#include <cstdint>
#include <vector>

namespace quorvane::engine::render {

// Closed contours in pixels; filled by the non-zero rule, so a contour
// running the other way cuts a hole (an outline is two of them).
struct Path {
    std::vector<Vec2> points;
    std::vector<std::size_t> contourEnds;  // one past each contour's last point

    void clear() {
        points.clear();
        contourEnds.clear();
    }
    void add(Vec2 point) { points.push_back(point); }
    void closeContour() {
        if (contourEnds.empty() ? !points.empty() : contourEnds.back() < points.size())
            contourEnds.push_back(points.size());
    }
};

// A read-only view of pixels: 4 channels (red, green, blue, alpha, the colour
// premultiplied by alpha, so that filtering never brings in the colour of a
// clear pixel) or 1 (coverage, drawn in the tint's colour, or an index into
// a palette of such colours).
struct PixelView {
    const std::uint8_t* data = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // bytes from one row to the next
    int channels = 4;
    // With channels 1: each byte an index into these 256 premultiplied colours.
    const std::uint8_t* palette = nullptr;
};

// Draws anti-aliased shapes and pictures into a framebuffer, blending over
// what is there, inside a clip rectangle. Keeps its scratch space between
// calls, so drawing allocates only while it grows.
class Painter {
public:
    Painter() = default;
    // Draws into target from now on, with the whole of it as the clip.
    void setTarget(Framebuffer& target);
    void setClip(int left, int top, int right, int bottom);
    // Sets every pixel of the clip rectangle, without blending.
    void clear(Colour colour);
    void fillRect(float left, float top, float right, float bottom, Colour colour);
    void fillPath(const Path& path, Colour colour);
    // Contours [firstContour, firstContour + contours) of points, the way a
    // path holds them (each end one past its last point, from the start).
    void fillContours(const std::vector<Vec2>& points, const std::vector<std::size_t>& contourEnds,
                      std::size_t firstContour, std::size_t contours, Colour colour);
    // Draws pixels through toPixels, which maps (0, 0)..(width, height) of the
    // view to the framebuffer; smooth when scaled or turned.
    void drawPixels(const PixelView& view, const Affine& toPixels, Colour tint);
    // Draws a coverage mask at a whole pixel, unscaled: the fast way for text.
    void drawMask(const PixelView& mask, int x, int y, Colour tint);

private:
    struct Edge {
        float x0, y0, y1, slope;  // x at y0, y0 < y1, dx/dy
        int direction;
    };
    struct Crossing {
        float x;
        int direction;
    };
    // Where a pixel samples along one axis of a picture (see drawPixels).
    struct Tap {
        std::size_t near = 0, far = 0;
        float weight = 0;
        bool inside = false;
    };

    void blendRow(int y, int from, int to, Colour colour);

    Framebuffer* target_ = nullptr;
    int clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;
    std::vector<Edge> edges_;
    std::vector<Crossing> crossings_;
    std::vector<float> cover_;
    std::vector<Tap> columns_;
};

}  // namespace quorvane::engine::render
