/*
 * Records a frame's drawing calls as commands and replays them through a Painter. begin starts a
 * frame and must come before the other calls, because it sets the size that clips are held to.
 * Each command takes a copy of the clip in force when it is recorded, so a later setClip does not
 * change it. Path points are copied into the list, but pictures and glyphs are held by pointer and
 * must live until drawInSoftware has run.
 */
#include "engine/render/draw_list.h"

#include <algorithm>
#include <cstring>

namespace quorvane::engine::render {

// A glyph wins when both pointers are set, and its whole mask is used whatever x and y say. For a
// page region, the step from row to row is the page's full width in bytes, not the region's. With
// neither pointer the view is empty.
PixelView PictureSource::view() const {
    if (glyph) return {glyph->mask.data(), glyph->width, glyph->height, glyph->width, 1};
    if (!image) return {};
    const int bytes = image->bytesPerPixel();
    return {image->row(y) + static_cast<std::size_t>(x * bytes), width, height, image->width * bytes, bytes,
            image->indexed ? image->palette.data() : nullptr};
}

void DrawList::begin(int width, int height, float atlasScale) {
    // Negative sizes become 0, and a scale that is zero, negative or NaN becomes 1.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    atlasScale_ = atlasScale > 0 ? atlasScale : 1;
    clip_ = {0, 0, width_, height_};
    commands_.clear();
    points_.clear();
    contourEnds_.clear();
}

void DrawList::setClip(int left, int top, int right, int bottom) {
    // The left edge is settled first because it is the lower bound for the right one, so a
    // reversed clip becomes empty instead of inside out. In a frame 100 wide, left 120 and right
    // 50 both end at 100.
    clip_.left = std::clamp(left, 0, width_);
    clip_.right = std::clamp(right, clip_.left, width_);
    clip_.top = std::clamp(top, 0, height_);
    clip_.bottom = std::clamp(bottom, clip_.top, height_);
}

// Recorded even for a fully transparent colour: without blending, that still replaces the pixels
// beneath.
void DrawList::clear(Colour colour) {
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Clear;
    command.clip = clip_;
    command.colour = colour;
}

void DrawList::fillRect(float left, float top, float right, float bottom, Colour colour) {
    if (colour.a <= 0) return;
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Rect;
    command.clip = clip_;
    command.colour = colour;
    command.left = left;
    command.top = top;
    command.right = right;
    command.bottom = bottom;
}

void DrawList::fillPath(const Path& path, Colour colour) {
    if (colour.a <= 0 || path.contourEnds.empty()) return;
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Path;
    command.clip = clip_;
    command.colour = colour;
    // Taken before this path's ends are appended, so it is the index of the path's first contour
    // in the shared store.
    command.firstContour = static_cast<std::uint32_t>(contourEnds_.size());
    command.contours = static_cast<std::uint32_t>(path.contourEnds.size());
    // A path counts its ends from its own first point, and the base moves them into the shared
    // store: after 10 stored points, ends 4 and 7 become 14 and 17. contourStart takes the
    // previous end as a start, which works because the last stored end equals the number of stored
    // points.
    const std::size_t base = points_.size();
    // Points past the last contour's end belong to none.
    points_.insert(points_.end(), path.points.begin(),
                   path.points.begin() + static_cast<std::ptrdiff_t>(path.contourEnds.back()));
    for (const std::size_t end : path.contourEnds) contourEnds_.push_back(base + end);
}

void DrawList::drawPicture(const PictureSource& source, const Affine& toPixels, Colour tint) {
    if (tint.a <= 0 || source.width <= 0 || source.height <= 0) return;
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Picture;
    command.clip = clip_;
    command.colour = tint;
    command.toPixels = toPixels;
    command.source = source;
}

void DrawList::drawMask(const PictureSource& glyph, int x, int y, Colour tint) {
    if (tint.a <= 0 || glyph.width <= 0 || glyph.height <= 0) return;
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Mask;
    command.clip = clip_;
    command.colour = tint;
    command.source = glyph;
    command.x = x;
    command.y = y;
}

void DrawList::extendBars(const PixelRect& canvas) {
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::ExtendBars;
    // The canvas is stored as given, without the clamping of setClip, and must lie within the
    // frame because drawInSoftware copies rows by these numbers.
    command.clip = canvas;
}

void drawInSoftware(const DrawList& list, Painter& painter, Framebuffer& target) {
    if (target.width != list.width() || target.height != list.height()) target.resize(list.width(), list.height());
    painter.setTarget(target);
    for (const DrawCommand& command : list.commands()) {
        const PixelRect& clip = command.clip;
        painter.setClip(clip.left, clip.top, clip.right, clip.bottom);
        switch (command.kind) {
        case DrawCommand::Kind::Clear: painter.clear(command.colour); break;
        case DrawCommand::Kind::Rect:
            painter.fillRect(command.left, command.top, command.right, command.bottom, command.colour);
            break;
        case DrawCommand::Kind::Path:
            painter.fillContours(list.points(), list.contourEnds(), command.firstContour, command.contours,
                                 command.colour);
            break;
        case DrawCommand::Kind::Picture:
            painter.drawPixels(command.source.view(), command.toPixels, command.colour);
            break;
        case DrawCommand::Kind::Mask:
            painter.drawMask(command.source.view(), command.x, command.y, command.colour);
            break;
        case DrawCommand::Kind::ExtendBars: {
            // An empty canvas has no edge row to copy from.
            if (clip.bottom <= clip.top || clip.right <= clip.left) break;
            const auto from = static_cast<std::size_t>(clip.left) * 4;
            const auto bytes = static_cast<std::size_t>(clip.right - clip.left) * 4;
            // With a canvas from row 10 to 90 in a target 100 high, rows 0 to 9 repeat row 10 and
            // rows 90 to 99 repeat row 89. These are finished pixels, so the command has to follow
            // whatever draws on the canvas.
            for (int y = 0; y < clip.top; ++y) std::memcpy(target.row(y) + from, target.row(clip.top) + from, bytes);
            for (int y = clip.bottom; y < target.height; ++y)
                std::memcpy(target.row(y) + from, target.row(clip.bottom - 1) + from, bytes);
            break;
        }
        }
    }
}

}  // namespace quorvane::engine::render
