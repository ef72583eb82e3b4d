#pragma once

#include "engine/render/atlas.h"
#include "engine/render/draw_list.h"
#include "engine/render/font.h"
#include "engine/render/framebuffer.h"
#include "engine/render/raster.h"
#include "engine/report.h"
#include "engine/scene.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvane::engine::render {

// Draws a scene into a framebuffer of any size: the portrait canvas fitted
// and centred, the objects shown in the hierarchy in scene order. Bars above
// and below the canvas carry on its edge rows; bars beside it are black. The
// font and the atlases are read on first use.
class Renderer {
public:
    Renderer(std::filesystem::path fontFile, Report report);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // A full redraw, in software.
    void draw(const Scene& scene, Framebuffer& target);
    // The scene as a draw list for a screen of width × height pixels. The
    // list points at the renderer's atlases and glyphs: it holds until the
    // next build.
    void build(const Scene& scene, int width, int height, DrawList& out);
    // A list drawn in software.
    void rasterise(const DrawList& list, Framebuffer& target) { drawInSoftware(list, painter_, target); }
    // The ring where a touch landed that did nothing, faded this far (0 to 1):
    // over a framebuffer, or appended to a list.
    void drawTouchMark(const Scene& scene, Framebuffer& target, Vec2 point, float faded);
    void addTouchMark(DrawList& list, const Scene& scene, Vec2 point, float faded);
    // A short line of text in a box near the bottom of the canvas, over what
    // is drawn (the desktop's notices): into a framebuffer, or appended to a
    // list.
    void drawNotice(Framebuffer& target, Vec2 layoutSize, std::string_view text);
    void addNotice(DrawList& list, Vec2 layoutSize, std::string_view text);
    // The keyboard's focus: a bright rounded ring just outside a button's box
    // (layout units), over what is drawn: into a framebuffer, or appended to
    // a list.
    void drawFocusRing(Framebuffer& target, Vec2 layoutSize, const Rect& box);
    void addFocusRing(DrawList& list, Vec2 layoutSize, const Rect& box);

    // Null when the font cannot be read (reported once).
    Font* font();

private:
    void drawNode(const SceneNode& node, const Affine& toPixels, float opacity);
    void drawLook(const Look& look, Vec2 size, const Affine& toPixels, Colour tint);
    void drawShape(const Look& look, Vec2 size, const Affine& toPixels, Colour tint);
    void drawText(std::string_view text, const TextStyle& style, Vec2 box, const Affine& toPixels, Colour tint);
    void shapeContour(const Look& look, Vec2 size, float inset, float pixelScale, std::vector<Vec2>& out) const;
    Atlas* atlas(const std::filesystem::path& file);
    void reportOnce(const std::string& message);

    std::filesystem::path fontFile_;
    Report report_;
    std::unique_ptr<Font> font_;
    bool fontTried_ = false;
    std::map<std::filesystem::path, std::unique_ptr<Atlas>> atlases_;  // null: could not be read
    Atlas* sceneAtlas_ = nullptr;
    std::set<std::string> reported_;
    Painter painter_;
    DrawList* list_ = nullptr;  // the list being built
    DrawList ownList_, noticeList_;
    // Scratch space kept between frames.
    std::vector<Affine> transforms_;
    std::vector<float> opacities_;
    std::vector<char> visible_;
    std::vector<Vec2> contour_, inner_;
    Path path_;
    std::u32string decoded_;
    std::vector<TextLine> lines_;
};

}  // namespace quorvane::engine::render
