#pragma once

#include "engine/render/atlas.h"
#include "engine/render/font.h"
#include "engine/render/framebuffer.h"
#include "engine/render/raster.h"
#include "engine/scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane::engine::render {

// A rectangle of whole pixels, right and bottom excluded.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// What a picture command samples: a region of a copy of an atlas page
// (premultiplied colours, or palette indices) or one glyph's coverage mask
// (one channel, drawn in the colour).
struct PictureSource {
    const AtlasImage* image = nullptr;
    const Glyph* glyph = nullptr;
    std::uint64_t glyphKey = 0;  // names the glyph for a rasteriser's own glyph atlas
    int x = 0, y = 0, width = 0, height = 0;  // the region of the atlas; a glyph's whole mask

    PixelView view() const;
};

// One step of a frame, in pixels of the target, inside a clip rectangle.
struct DrawCommand {
    enum class Kind : std::uint8_t {
        Clear,       // sets the clip rectangle to the colour, without blending
        Rect,        // an upright rectangle with fractional edges
        Path,        // closed contours, non-zero rule, anti-aliased edges
        Picture,     // a picture through a transform, sampled smoothly
        Mask,        // a glyph at a whole pixel, unscaled
        ExtendBars,  // the canvas's top and bottom rows carried on up and down to the target's edges
    };
    Kind kind = Kind::Clear;
    PixelRect clip;  // ExtendBars: the canvas
    Colour colour;   // Clear, Rect, Path: the colour; Picture, Mask: the tint
    float left = 0, top = 0, right = 0, bottom = 0;  // Rect
    std::uint32_t firstContour = 0, contours = 0;    // Path: contours of the list's path store
    Affine toPixels;                                 // Picture: (0, 0)..(width, height) of the source to pixels
    PictureSource source;                            // Picture, Mask
    int x = 0, y = 0;                                // Mask: where the mask's top-left lands
};

// A frame as a list of commands in scene order, which a software or a GPU
// rasteriser turns into pixels. Cleared and refilled per changed frame; its
// storage is kept, so a steady scene allocates nothing to build it.
class DrawList {
public:
    void begin(int width, int height, float atlasScale);
    int width() const { return width_; }
    int height() const { return height_; }
    // Pixels of the atlas per pixel the device would draw it at 1:1: the
    // scale the atlas was made at, for a rasteriser choosing how to sample.
    float atlasScale() const { return atlasScale_; }

    void setClip(int left, int top, int right, int bottom);
    void clear(Colour colour);
    void fillRect(float left, float top, float right, float bottom, Colour colour);
    void fillPath(const Path& path, Colour colour);
    void drawPicture(const PictureSource& source, const Affine& toPixels, Colour tint);
    void drawMask(const PictureSource& glyph, int x, int y, Colour tint);
    void extendBars(const PixelRect& canvas);

    const std::vector<DrawCommand>& commands() const { return commands_; }
    // A path command's contour i: points [contourStart(i), contourEnd(i)).
    const std::vector<Vec2>& points() const { return points_; }
    const std::vector<std::size_t>& contourEnds() const { return contourEnds_; }
    std::size_t contourStart(std::uint32_t contour) const { return contour == 0 ? 0 : contourEnds_[contour - 1]; }

private:
    int width_ = 0, height_ = 0;
    float atlasScale_ = 1;
    PixelRect clip_;
    std::vector<DrawCommand> commands_;
    std::vector<Vec2> points_;
    std::vector<std::size_t> contourEnds_;
};

// The reference rasteriser: draws a list into a framebuffer of its size.
void drawInSoftware(const DrawList& list, Painter& painter, Framebuffer& target);

}  // namespace quorvane::engine::render
