/*
 * Turns a scene into a draw list of rectangles, paths, glyph masks and pictures, which is then
 * drawn in software or left to the caller. A build fits the canvas to the screen, walks the nodes
 * once and sends the visible ones through node, look, shape and text helpers, each working in
 * layout units around the object's centre with an affine that leads to pixels. The helpers append
 * to whatever list_ points at, so the building functions set it first and null it last. Touch
 * mark, notice and focus ring reuse the same helpers. Scratch members are overwritten along the
 * way, so one renderer cannot serve two threads at once.
 */
#include "engine/render/renderer.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace quorvane::engine::render {
namespace {

constexpr float kPi = 3.14159265358979f;

// How objects without a look of their own are drawn.
const Look kPlainRect{Shape::Rect, Colour{1, 1, 1, 1}, std::nullopt, 0, 0, {}, {}, {}};
// The two numbers are the outline's width and the corner radius, in layout units.
const Look kPlainButton{Shape::Round, Colour{0.17f, 0.19f, 0.25f, 0.92f}, Colour{0.78f, 0.81f, 0.88f, 1}, 6, 28,
                        {}, {}, {}};
const Colour kBars{0, 0, 0, 1};
const Colour kNoticeFill{0.08f, 0.09f, 0.12f, 0.9f};
const Colour kTouchMarkColour{0.95f, 0.89f, 0.75f, 1};
// Seen on the dark room and on the pale panels alike: a light ring inside a
// dark one.
const Colour kFocusLight{1.0f, 0.85f, 0.3f, 1};
const Colour kFocusDark{0.05f, 0.05f, 0.08f, 0.9f};

// Alpha is multiplied too: a white tint with alpha 0.5 keeps the other colour and halves its
// opacity.
Colour multiply(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// In a product of affines the right-hand factor reaches a point first, so chains of these are read
// from right to left.
Affine translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
Affine scaling(float x, float y) { return {x, 0, 0, y, 0, 0}; }

// The pixels one layout unit covers, for choosing how finely to draw curves.
float pixelScale(const Affine& transform) { return std::sqrt(std::abs(transform.a * transform.d - transform.b * transform.c)); }

// The shoelace sum over points [from, to); its sign tells which way the contour runs. The square
// (0,0), (1,0), (1,1), (0,1) gives 1, and the same points in reverse give -1.
float signedArea(const std::vector<Vec2>& points, std::size_t from, std::size_t to) {
    float area = 0;
    for (std::size_t i = from; i < to; ++i) {
        const Vec2 a = points[i], b = points[i + 1 < to ? i + 1 : from];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

// Text a button without one is labelled with: its name, less the prefix.
std::string_view buttonLabel(std::string_view name) {
    // "buttonPlay" becomes "Play", while a name that is nothing but the prefix is kept whole, so
    // the label does not end up empty.
    for (std::string_view prefix : {"button", "Button"})
        if (name.substr(0, prefix.size()) == prefix && name.size() > prefix.size()) return name.substr(prefix.size());
    return name;
}

}  // namespace

Renderer::Renderer(std::filesystem::path fontFile, Report report)
    : fontFile_(std::move(fontFile)), report_(std::move(report)) {}

Renderer::~Renderer() = default;

// A fault met again on every frame reaches report_ once, because insert() tells whether the text
// is new. Messages that differ in any character count as different.
void Renderer::reportOnce(const std::string& message) {
    if (reported_.insert(message).second && report_) report_(message);
}

Font* Renderer::font() {
    if (!fontTried_) {
        // Set before loading, so a font that fails is not read again for every text; later calls
        // just return null.
        fontTried_ = true;
        auto loaded = Font::load(fontFile_);
        if (auto* error = std::get_if<std::string>(&loaded)) reportOnce("font: " + *error + "; texts are not drawn");
        else font_ = std::move(std::get<std::unique_ptr<Font>>(loaded));
    }
    return font_.get();
}

Atlas* Renderer::atlas(const std::filesystem::path& file) {
    if (file.empty()) return nullptr;
    // A null entry counts as found too: an atlas that failed once is not read again.
    if (const auto it = atlases_.find(file); it != atlases_.end()) return it->second.get();
    // The entry is made before reading, so the early return below leaves a null behind as the
    // record of the failure.
    std::unique_ptr<Atlas>& slot = atlases_[file];
    std::vector<std::string> skipped;
    auto read = readAtlas(file, &skipped);
    if (auto* problem = std::get_if<AtlasProblem>(&read)) {
        reportOnce(problem->message + "; sprites are drawn as their names");
        return nullptr;
    }
    for (const std::string& name : skipped) reportOnce("atlas " + file.string() + ": sprite " + name + " lies outside its page");
    slot = std::make_unique<Atlas>(std::move(std::get<Atlas>(read)));
    return slot.get();
}

void Renderer::draw(const Scene& scene, Framebuffer& target) {
    build(scene, target.width, target.height, ownList_);
    drawInSoftware(ownList_, painter_, target);
}

void Renderer::build(const Scene& scene, int width, int height, DrawList& out) {
    // The list holds pointers to glyphs, so trimming belongs here, before this build fetches its
    // first one. Testing font_ instead of calling font() keeps a scene without text from loading
    // the font.
    if (font_) font_->trimCache();
    const SceneDefinition& definition = scene.definition();
    sceneAtlas_ = atlas(definition.atlas);
    out.begin(width, height, sceneAtlas_ ? sceneAtlas_->scale() : 1);
    list_ = &out;
    DrawList& painter = out;
    const Viewport view = fitLayout(scene.canvasSize(), width, height);
    // The bars around the canvas, then the canvas.
    const int bars[4][4] = {{0, 0, width, view.top},
                            {0, view.bottom, width, height},
                            {0, view.top, view.left, view.bottom},
                            {view.right, view.top, width, view.bottom}};
    // clear() fills the clip alone, so each bar is made the clip in turn. A bar with no extent,
    // such as the top one when view.top is 0, is an empty rectangle.
    for (const auto& bar : bars) {
        painter.setClip(bar[0], bar[1], bar[2], bar[3]);
        painter.clear(kBars);
    }
    // This clip stays in force for all the nodes below, which keeps objects that hang over the
    // canvas's side out of the bars.
    painter.setClip(view.left, view.top, view.right, view.bottom);
    painter.clear(definition.background);

    // Parents come before their children, so one pass in order finds every
    // object's frame, fade and visibility.
    const auto& nodes = scene.nodes();
    transforms_.resize(nodes.size());
    opacities_.resize(nodes.size());
    visible_.resize(nodes.size());
    const Affine toPixels{view.scaleX, 0, 0, view.scaleY, view.originX, view.originY};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const SceneNode& node = *nodes[i];
        const int parent = node.definition().parent;
        // For a root, parent is negative and this becomes a huge index; each use below tests
        // parent first.
        const auto up = static_cast<std::size_t>(parent);
        const Affine& parentTransform = parent < 0 ? toPixels : transforms_[up];
        transforms_[i] = parentTransform * node.localTransform();
        // Fades multiply down the tree: a child at 0.5 under a parent at 0.5 is drawn at 0.25.
        opacities_[i] = (parent < 0 ? 1.0f : opacities_[up]) * node.pose().alpha;
        // A hidden parent hides its whole subtree. The three arrays are filled for hidden nodes as
        // well, since their children read them by index.
        visible_[i] = node.isShown() && node.placed() && (parent < 0 || visible_[up]);
        if (visible_[i] && opacities_[i] > 0) drawNode(node, transforms_[i], opacities_[i]);
    }
    // A screen taller than the canvas (a long phone) continues the canvas's
    // top and bottom rows into the bars above and below, so backgrounds and
    // full-screen covers reach the screen's edges instead of stopping at a
    // black band. Bars beside a wide screen's canvas stay black: a column
    // carried out sideways would smear whatever crosses the canvas's side.
    painter.extendBars({view.left, view.top, view.right, view.bottom});
    list_ = nullptr;
}

// Layers go from back to front: the look, then the current picture, then the text. An object with
// neither look nor pictures gets a plain rectangle if a colour was given, otherwise a plain panel
// if it is a button, otherwise only its text.
void Renderer::drawNode(const SceneNode& node, const Affine& toPixels, float opacity) {
    const ObjectDefinition& definition = node.definition();
    Colour tint = node.colour();
    tint.a *= opacity;
    if (tint.a <= 0) return;
    const Vec2 size = node.size();
    const bool plain = !definition.look && definition.pictureLooks.empty();
    if (definition.look) drawLook(*definition.look, size, toPixels, tint);
    else if (plain && definition.colourGiven) drawLook(kPlainRect, size, toPixels, tint);
    else if (plain && node.isButton()) {
        drawLook(kPlainButton, size, toPixels, tint);
        if (node.text().empty()) {
            TextStyle style;
            // Two fifths of the height, up to 60: a button 100 high gets 40, one 200 high gets 60
            // and not 80.
            style.size = std::min(size.y * 0.4f, 60.0f);
            drawText(buttonLabel(definition.name), style, {size.x * 0.9f, size.y}, toPixels, tint);
        }
    }
    if (!definition.pictureLooks.empty()) {
        // An index out of range picks the nearest end: with three pictures, -1 shows the first and
        // 7 the last. The list must not be empty here, or the upper bound would fall below the
        // lower.
        const auto index = static_cast<std::size_t>(std::clamp(node.picture(), 0, static_cast<int>(definition.pictureLooks.size()) - 1));
        drawLook(definition.pictureLooks[index], size, toPixels, tint);
    }
    if (!node.text().empty()) drawText(node.text(), definition.textStyle, size, toPixels, tint);
}

// Draws shape, sprite and label in that order. When the sprite cannot be had, its name stands in
// for it and the label is left out.
void Renderer::drawLook(const Look& look, Vec2 size, const Affine& toPixels, Colour tint) {
    if (look.shape != Shape::None) drawShape(look, size, toPixels, tint);
    if (!look.sprite.empty()) {
        const Atlas::Sprite* sprite = sceneAtlas_ ? sceneAtlas_->find(look.sprite) : nullptr;
        std::string problem;
        // The problem text stays empty when the sprite is not in the atlas at all, so that case
        // falls back to the name without a report.
        const std::vector<AtlasImage>* levels = sprite ? sceneAtlas_->levels(sprite->page, &problem) : nullptr;
        if (!problem.empty()) reportOnce("atlas: " + problem + "; its sprites are drawn as their names");
        if (!levels) {
            TextStyle style;
            style.size = std::max(1.0f, std::min(size.y * 0.5f, size.x * 0.3f));
            drawText(look.sprite, style, size, toPixels, tint);
            return;
        }
        // Drawn from the halved copy nearest its size on the screen, so a
        // large sprite drawn small does not shimmer.
        const SpriteLevel level = spriteLevel(*levels, *sprite, size.x * std::hypot(toPixels.a, toPixels.b),
                                              size.y * std::hypot(toPixels.c, toPixels.d));
        // The chosen level's own size, not the full sprite's, has to go into the scaling below, or
        // a halved copy would be drawn at half size.
        const int width = level.width, height = level.height;
        PictureSource source;
        source.image = level.image;
        source.x = level.x;
        source.y = level.y;
        source.width = width;
        source.height = height;
        // From right to left: level pixels are stretched to the object's size, moved so that its
        // centre is the origin, then taken to the screen. With a level 64 wide and an object 128
        // wide, pixel column 64 goes to 128 and then to 64, the right edge.
        const Affine fromSprite = toPixels * translate(-size.x / 2, -size.y / 2) *
                                  scaling(size.x / static_cast<float>(width), size.y / static_cast<float>(height));
        list_->drawPicture(source, fromSprite, tint);
    }
    if (!look.label.empty()) {
        TextStyle style;
        style.size = std::max(1.0f, size.y * 0.6f);
        drawText(look.label, style, size, toPixels, tint);
    }
}

// Leaves in out the shape's contour around the origin, shrunk by inset on each side. It stays
// empty for shapes without a contour of their own and when the inset uses up the shape. The scale
// affects only how many points a curve gets.
void Renderer::shapeContour(const Look& look, Vec2 size, float inset, float scale, std::vector<Vec2>& out) const {
    out.clear();
    const float halfWidth = size.x / 2 - inset, halfHeight = size.y / 2 - inset;
    if (halfWidth <= 0 || halfHeight <= 0) return;
    switch (look.shape) {
    case Shape::None:
    case Shape::Polygon: return;
    case Shape::Rect:
        // Runs towards growing angles, as the rounded and elliptical contours do; the ring in
        // drawShape relies on an outer and an inner contour starting out the same way round.
        out.assign({{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}});
        return;
    case Shape::Round: {
        // Taking the inset off the radius keeps inner and outer corners concentric: in a box 200
        // wide with radius 28 the centre lies at 100 - 28 = 72, and with inset 6 at 94 - 22 = 72.
        // The upper limit stops corners from overlapping.
        const float radius = std::clamp(look.radius - inset, 0.0f, std::min(halfWidth, halfHeight));
        // About one step for three pixels of radius: 28 pixels give 9 steps, so 10 points for each
        // corner.
        const int steps = std::clamp(static_cast<int>(radius * scale / 3), 2, 24);
        const Vec2 centres[4] = {{halfWidth - radius, -halfHeight + radius},
                                 {halfWidth - radius, halfHeight - radius},
                                 {-halfWidth + radius, halfHeight - radius},
                                 {-halfWidth + radius, -halfHeight + radius}};
        for (int corner = 0; corner < 4; ++corner) {
            for (int step = 0; step <= steps; ++step) {
                // Corner 0 sweeps from -90 to 0 degrees, corner 1 from 0 to 90 and so on, matching
                // the order of the centres. Both ends of a sweep are included, so joining one
                // corner to the next makes the straight sides.
                const float angle = (static_cast<float>(corner) - 1 + static_cast<float>(step) / static_cast<float>(steps)) * kPi / 2;
                out.push_back({centres[corner].x + radius * std::cos(angle), centres[corner].y + radius * std::sin(angle)});
            }
        }
        return;
    }
    case Shape::Ellipse: {
        // An approximate perimeter in pixels, cut into pieces of about six: a circle of radius 50
        // at scale 1 measures 314 and gets 52 points.
        const float perimeter = 2 * kPi * std::sqrt((halfWidth * halfWidth + halfHeight * halfHeight) / 2) * scale;
        const int steps = std::clamp(static_cast<int>(perimeter / 6), 12, 256);
        for (int step = 0; step < steps; ++step) {
            const float angle = static_cast<float>(step) * 2 * kPi / static_cast<float>(steps);
            out.push_back({halfWidth * std::cos(angle), halfHeight * std::sin(angle)});
        }
        return;
    }
    }
}

void Renderer::drawShape(const Look& look, Vec2 size, const Affine& toPixels, Colour tint) {
    DrawList& painter = *list_;
    const float scale = pixelScale(toPixels);
    if (look.shape == Shape::Rect && !toPixels.turns()) {
        // Most of a room is rectangles: straight to the rows.
        const Vec2 a = toPixels.apply({-size.x / 2, -size.y / 2}), b = toPixels.apply({size.x / 2, size.y / 2});
        // A mirroring transform swaps the corners, so they are put in order again.
        const float left = std::min(a.x, b.x), right = std::max(a.x, b.x), top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
        if (look.fill) painter.fillRect(left, top, right, bottom, multiply(*look.fill, tint));
        if (look.outline && look.outlineWidth > 0) {
            const Colour colour = multiply(*look.outline, tint);
            // At most half the shorter side, so opposite bars meet but do not overlap: an 8 pixel
            // outline on a box 10 pixels wide becomes 5.
            const float width = std::min(look.outlineWidth * scale, std::min(right - left, bottom - top) / 2);
            painter.fillRect(left, top, right, top + width, colour);
            painter.fillRect(left, bottom - width, right, bottom, colour);
            // The side bars leave out the corners, which the top and bottom bars have covered; a
            // translucent outline would otherwise be blended twice there.
            painter.fillRect(left, top + width, left + width, bottom - width, colour);
            painter.fillRect(right - width, top + width, right, bottom - width, colour);
        }
        return;
    }

    // Appends one contour to path_, already in pixels. Only the points from start on are reversed,
    // so earlier contours keep their direction. An empty contour adds nothing, as closeContour()
    // ignores it.
    const auto addContour = [&](const std::vector<Vec2>& points, bool reverse) {
        const std::size_t start = path_.points.size();
        for (const Vec2& point : points) path_.add(toPixels.apply(point));
        if (reverse) std::reverse(path_.points.begin() + static_cast<std::ptrdiff_t>(start), path_.points.end());
        path_.closeContour();
    };
    // A polygon's points are used as they stand; size does not stretch them.
    if (look.shape == Shape::Polygon) contour_ = look.points;
    else shapeContour(look, size, 0, scale, contour_);

    if (look.fill) {
        path_.clear();
        addContour(contour_, false);
        painter.fillPath(path_, multiply(*look.fill, tint));
    }
    if (!look.outline || look.outlineWidth <= 0 || contour_.size() < 2) return;
    path_.clear();
    if (look.shape != Shape::Polygon) {
        // A ring inside the edge: the shape less the shape drawn smaller.
        addContour(contour_, false);
        // An outline as thick as half the shape leaves no inner contour, and the ring becomes the
        // whole shape: a box 10 high with outline 5 is filled solid.
        shapeContour(look, size, look.outlineWidth, scale, inner_);
        if (!inner_.empty()) addContour(inner_, true);
    } else {
        // Along each edge a band, and a disc at each corner to join them;
        // all turned the same way, so the non-zero rule unites them.
        const float half = look.outlineWidth / 2;
        // The area is measured after the move to pixels, because a mirroring transform turns a
        // contour round. Pieces running opposite ways would cancel where they overlap and leave
        // holes.
        const auto addOriented = [&](std::vector<Vec2>& points) {
            const std::size_t start = path_.points.size();
            addContour(points, false);
            if (signedArea(path_.points, start, path_.points.size()) < 0)
                std::reverse(path_.points.begin() + static_cast<std::ptrdiff_t>(start), path_.points.end());
        };
        const int discSteps = std::clamp(static_cast<int>(half * scale), 6, 24);
        for (std::size_t i = 0; i < contour_.size(); ++i) {
            // The last point is joined to the first, so the outline is closed.
            const Vec2 a = contour_[i], b = contour_[(i + 1) % contour_.size()];
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            // Two equal points in a row have no direction and would divide by zero; the disc below
            // still covers the spot.
            if (length > 0) {
                // Perpendicular to the edge and half the outline long, so the band straddles the
                // edge. From (0,0) to (10,0) with half 2 it is (0,2), and the band spans y from -2
                // to 2.
                const Vec2 normal{-(b.y - a.y) / length * half, (b.x - a.x) / length * half};
                inner_.assign({{a.x + normal.x, a.y + normal.y}, {b.x + normal.x, b.y + normal.y},
                               {b.x - normal.x, b.y - normal.y}, {a.x - normal.x, a.y - normal.y}});
                addOriented(inner_);
            }
            inner_.clear();
            for (int step = 0; step < discSteps; ++step) {
                const float angle = static_cast<float>(step) * 2 * kPi / static_cast<float>(discSteps);
                inner_.push_back({a.x + half * std::cos(angle), a.y + half * std::sin(angle)});
            }
            addOriented(inner_);
        }
    }
    // Filled in one call, so bands and discs that overlap are blended once, even in a translucent
    // colour.
    painter.fillPath(path_, multiply(*look.outline, tint));
}

void Renderer::drawText(std::string_view text, const TextStyle& style, Vec2 box, const Affine& toPixels, Colour tint) {
    Font* face = font();
    if (!face || text.empty()) return;
    decodeUtf8(text, decoded_);
    const float size = style.size;
    // Lines are broken in layout units, with nothing of the screen's scale involved, so a text
    // breaks at the same places at any screen size.
    layoutLines(*face, decoded_, size, box.x, lines_);
    const float lineHeight = size * kLineSpacing;
    const float total = lineHeight * static_cast<float>(lines_.size());
    // Centred unless the style says otherwise and the box has a height. For 60 units of lines in a
    // box 100 high, the top is -30 centred, -50 at the start and -10 at the end.
    float top = -total / 2;
    if (style.valign == Align::Start && box.y > 0) top = -box.y / 2;
    if (style.valign == Align::End && box.y > 0) top = box.y / 2 - total;

    const Colour colour = multiply(style.colour, tint);
    const float scale = pixelScale(toPixels);
    const float pixelSize = size * scale;
    // Text under a pixel high is skipped, which also keeps a scale of zero away from the 1 / scale
    // below.
    if (pixelSize < 1 || colour.a <= 0) return;
    // Glyphs can be copied unscaled only if the text is neither turned nor mirrored and its two
    // scales differ by less than one percent.
    const bool upright = !toPixels.turns() && toPixels.a > 0 && toPixels.d > 0 &&
                         std::abs(toPixels.a - toPixels.d) < 1e-2f * toPixels.a;
    for (std::size_t lineIndex = 0; lineIndex < lines_.size(); ++lineIndex) {
        const TextLine& line = lines_[lineIndex];
        float x = -line.width / 2;
        if (style.align == Align::Start && box.x > 0) x = -box.x / 2;
        if (style.align == Align::End && box.x > 0) x = box.x / 2 - line.width;
        const float baseline = top + static_cast<float>(lineIndex) * lineHeight + size * kBaselineFromTop;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const char32_t c = decoded_[i];
            const Glyph& glyph = face->glyph(c, pixelSize);
            // A glyph without a mask draws nothing but still moves x on below.
            if (!glyph.mask.empty()) {
                PictureSource mask;
                mask.glyph = &glyph;
                mask.glyphKey = glyph.key;
                mask.width = glyph.width;
                mask.height = glyph.height;
                if (upright) {
                    // The pen is rounded for each glyph from the exact x, so rounding errors do
                    // not add up along a line.
                    const Vec2 pen = toPixels.apply({x, baseline});
                    list_->drawMask(mask, static_cast<int>(std::lround(pen.x)) + glyph.left,
                                    static_cast<int>(std::lround(pen.y)) + glyph.top, colour);
                } else {
                    // The mask is already at screen size, so it is offset in its own pixels,
                    // shrunk to layout units, moved to the pen, then transformed like the rest. At
                    // scale 2 a mask 20 pixels wide becomes 10 units, and toPixels brings it back
                    // to 20.
                    const Affine fromMask = toPixels * translate(x, baseline) * scaling(1 / scale, 1 / scale) *
                                            translate(static_cast<float>(glyph.left), static_cast<float>(glyph.top));
                    list_->drawPicture(mask, fromMask, colour);
                }
            }
            // Advances are taken at the layout size, not pixelSize, because x is in layout units.
            x += face->advance(c, size);
        }
    }
}

void Renderer::drawTouchMark(const Scene& scene, Framebuffer& target, Vec2 point, float faded) {
    // A separate list, so the scene in ownList_ stays as it was built.
    noticeList_.begin(target.width, target.height, 1);
    addTouchMark(noticeList_, scene, point, faded);
    drawInSoftware(noticeList_, painter_, target);
}

void Renderer::addTouchMark(DrawList& list, const Scene& scene, Vec2 point, float faded) {
    list_ = &list;
    const Viewport view = fitLayout(scene.canvasSize(), list.width(), list.height());
    list.setClip(view.left, view.top, view.right, view.bottom);
    // A ring that widens a little as it fades; in proportion to the canvas's
    // width, so it is about a fingertip on any phone.
    const float t = std::clamp(faded, 0.0f, 1.0f);
    // On a canvas 1000 wide the ring grows from 110 to 170 as t goes from 0 to 1, while its
    // opacity below falls from 0.85 to 0.
    const float diameter = scene.canvasSize().x * (0.11f + 0.06f * t);
    const Look ring{Shape::Ellipse, std::nullopt, kTouchMarkColour, scene.canvasSize().x * 0.012f, 0, {}, {}, {}};
    // The origin is moved to the touched point, since drawShape centres shapes on it.
    const Affine toPixels{view.scaleX, 0, 0, view.scaleY, view.originX + point.x * view.scaleX,
                          view.originY + point.y * view.scaleY};
    drawShape(ring, {diameter, diameter}, toPixels, Colour{1, 1, 1, 0.85f * (1 - t)});
    list_ = nullptr;
}

void Renderer::drawNotice(Framebuffer& target, Vec2 layoutSize, std::string_view text) {
    noticeList_.begin(target.width, target.height, 1);
    addNotice(noticeList_, layoutSize, text);
    drawInSoftware(noticeList_, painter_, target);
}

void Renderer::addNotice(DrawList& list, Vec2 layoutSize, std::string_view text) {
    list_ = &list;
    const Viewport view = fitLayout(layoutSize, list.width(), list.height());
    list.setClip(view.left, view.top, view.right, view.bottom);
    // In proportion to the canvas: a band an eighth of the way up from the bottom.
    const Vec2 box{layoutSize.x * 0.8f, layoutSize.y * 0.07f};
    // Measured down from the canvas's centre: on a height of 1000 the band is centred 380 below it
    // and is 70 high.
    const float centreY = layoutSize.y * (0.5f - 0.12f);
    const Affine toPixels{view.scaleX, 0, 0, view.scaleY, view.originX, view.originY + centreY * view.scaleY};
    const Look look{Shape::Round, kNoticeFill, std::nullopt, 0, box.y / 4, {}, {}, {}};
    drawShape(look, box, toPixels, Colour{});
    TextStyle style;
    style.size = layoutSize.y * 0.02f;
    drawText(text, style, {box.x * 0.9f, box.y}, toPixels, Colour{});
    list_ = nullptr;
}

void Renderer::drawFocusRing(Framebuffer& target, Vec2 layoutSize, const Rect& box) {
    noticeList_.begin(target.width, target.height, 1);
    addFocusRing(noticeList_, layoutSize, box);
    drawInSoftware(noticeList_, painter_, target);
}

void Renderer::addFocusRing(DrawList& list, Vec2 layoutSize, const Rect& box) {
    list_ = &list;
    const Viewport view = fitLayout(layoutSize, list.width(), list.height());
    list.setClip(view.left, view.top, view.right, view.bottom);
    const Affine toPixels{view.scaleX, 0, 0, view.scaleY, view.originX + box.centre.x * view.scaleX,
                          view.originY + box.centre.y * view.scaleY};
    // At least a few pixels wide however small the window.
    const float width = std::max(12.0f, 3.0f / view.scaleX);
    // Two ring widths on each side. With width 12, a box 100 wide gives 148; the dark ring fills
    // the whole margin, and the light one, 124 across, covers its inner half and ends at the box.
    const Vec2 outer{box.size.x + 4 * width, box.size.y + 4 * width};
    const float radius = std::min(outer.x, outer.y) * 0.2f;
    drawShape(Look{Shape::Round, std::nullopt, kFocusDark, 2 * width, radius, {}, {}, {}}, outer, toPixels, Colour{});
    // Drawn second to lie over the dark ring. Its radius is smaller by the distance it is set in,
    // so the corners stay concentric.
    drawShape(Look{Shape::Round, std::nullopt, kFocusLight, width, radius - width, {}, {}, {}},
              {outer.x - 2 * width, outer.y - 2 * width}, toPixels, Colour{});
    list_ = nullptr;
}

}  // namespace quorvane::engine::render
