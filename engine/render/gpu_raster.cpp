/*
 * Draws a list of 2D commands with OpenGL ES 3 into an off-screen multisampled picture, resolves
 * it to a plain texture, and copies that to the screen or back to memory. Setting up compiles the
 * shaders and creates the shared objects, or returns an error text. Drawing then sizes the target,
 * gives the list's glyphs places in an atlas, turns commands into one vertex array, one index
 * array and a sequence of steps, and replays those in order. GL objects and scratch arrays live in
 * State. A list has to be drawn before presenting or reading, which use the last resolved picture.
 */
#include "engine/render/gpu_raster.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace quorvane::engine::render {
namespace {

// Pixels of the target are addressed from the top-left, as in a framebuffer;
// the vertex shader turns them upside down into GL's coordinates, so that
// the picture's first row is the screen's top one.
constexpr const char* kVertexShader = R"(#version 300 es
precision highp float;
uniform vec2 u_size;
in vec2 a_position;
in vec4 a_colour;
in vec4 a_first;
in vec4 a_second;
in vec4 a_third;
flat out vec4 v_colour;
flat out vec4 v_first;
flat out vec4 v_second;
flat out vec4 v_third;
void main() {
    gl_Position = vec4(a_position.x / u_size.x * 2.0 - 1.0, 1.0 - a_position.y / u_size.y * 2.0, 0.0, 1.0);
    v_colour = a_colour;
    v_first = a_first;
    v_second = a_second;
    v_third = a_third;
}
)";

// What each kind of quad does with a pixel (the kind rides in third.z):
//   0 fill with the colour;
//   1 an upright rectangle (first: left, top, right, bottom): the colour by
//     the share of the pixel the rectangle covers;
//   2, 3 a picture: first and second.xy map the pixel's centre back into the
//     picture of second.zw texels at third.xy of the sprite atlas (2, its
//     colours premultiplied, as the software samples them) or the
//     glyph atlas (3, coverage in the colour); outside it the pixel is left
//     alone, inside it is sampled between the four nearest texels, clamped
//     to the picture;
//   4 a glyph at a whole pixel: first.xy is the glyph atlas texel of the
//     target's pixel (0, 0);
//   5 the target's own row first.x (a bar carrying on the canvas's edge).
// What is blended is premultiplied (one, one minus the source's alpha), as
// the software blends a sprite.
constexpr const char* kFragmentShader = R"(#version 300 es
precision highp float;
precision highp int;
uniform float u_height;
uniform sampler2D u_atlas;
uniform sampler2D u_glyphs;
uniform sampler2D u_frame;
flat in vec4 v_colour;
flat in vec4 v_first;
flat in vec4 v_second;
flat in vec4 v_third;
out vec4 o_colour;
void main() {
    vec2 centre = vec2(gl_FragCoord.x, u_height - gl_FragCoord.y);
    vec2 pixel = floor(centre);
    vec4 colour = v_colour;
    int kind = int(v_third.z + 0.5);
    if (kind == 1) {
        vec2 cover = clamp(min(v_first.zw, pixel + 1.0) - max(v_first.xy, pixel), 0.0, 1.0);
        colour.a *= cover.x * cover.y;
    } else if (kind == 2 || kind == 3) {
        vec2 at = vec2(v_first.x * centre.x + v_first.z * centre.y + v_second.x,
                       v_first.y * centre.x + v_first.w * centre.y + v_second.y);
        if (at.x < 0.0 || at.y < 0.0 || at.x >= v_second.z || at.y >= v_second.w) discard;
        vec2 texel = v_third.xy + clamp(at - 0.5, vec2(0.0), v_second.zw - 1.0) + 0.5;
        if (kind == 2) {
            // The atlas is premultiplied, and so is what is blended.
            vec4 sampled = texture(u_atlas, texel / vec2(textureSize(u_atlas, 0)));
            if (sampled.a <= 0.0) discard;
            o_colour = sampled * vec4(colour.rgb * colour.a, colour.a);
            return;
        } else {
            colour.a *= texture(u_glyphs, texel / vec2(textureSize(u_glyphs, 0))).r;
        }
    } else if (kind == 4) {
        colour.a *= texelFetch(u_glyphs, ivec2(pixel + v_first.xy), 0).r;
    } else if (kind == 5) {
        o_colour = texelFetch(u_frame, ivec2(int(gl_FragCoord.x), int(v_first.x)), 0);
        return;
    }
    if (colour.a <= 0.0) discard;
    o_colour = vec4(colour.rgb * colour.a, colour.a);
}
)";

constexpr int kGlyphAtlasSize = 2048;
constexpr int kWantedSamples = 4;
// Two floats of position and four vectors of four: 2 + 4 * 4 = 18.
constexpr int kFloatsPerVertex = 18;

// Goes to the GPU byte for byte, so the order of the fields must match the attribute list and the
// sizes in create. What first, second and third mean depends on the kind in third[2].
struct Vertex {
    float x, y;
    float colour[4];
    float first[4];
    float second[4];
    float third[4];
};
// create counts attribute offsets in floats (0, 2, 6, 10, 14), so any padding here would shift
// what the shader reads.
static_assert(sizeof(Vertex) == kFloatsPerVertex * sizeof(float));

// The numbers are the ones the fragment shader tests, so both must change together. They travel as
// a float in third[2], which the shader rounds back by adding 0.5.
enum class Kind { Fill = 0, Rect = 1, AtlasPicture = 2, GlyphPicture = 3, Glyph = 4, Frame = 5 };

// One GL step of a frame.
struct Step {
    enum class Op { Triangles, Clear, Path, Extend } op = Op::Triangles;
    // The step's scissor, in pixels from the top-left: the command's own clip for Triangles and
    // Clear, the clipped bounding box for Path, the whole target for Extend.
    PixelRect clip;
    Colour colour;
    const AtlasImage* atlas = nullptr;        // Triangles: the sprite atlas they sample
    std::uint32_t first = 0, count = 0;  // Triangles, Extend: indices; Path: fans
    std::uint32_t cover = 0;             // Path: the first index of the quad over its box
};

// Returns 0 on failure, with the driver's log (cut to fit 1024 bytes) in error. On success error
// is left as it was and the caller owns the shader.
GLuint compile(GLenum type, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("a shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

struct GpuRasteriser::State {
    std::string description;
    GLuint program = 0;
    GLint sizeUniform = -1, heightUniform = -1;
    GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    int samples = 0;
    // The picture: drawn multisampled, resolved into a texture.
    int targetWidth = 0, targetHeight = 0;
    GLuint drawFramebuffer = 0, colourSamples = 0, stencilSamples = 0;
    GLuint resolvedFramebuffer = 0, resolvedTexture = 0;
    // Glyphs as they are first drawn, on shelves, until the atlas is full.
    GLuint glyphTexture = 0;
    // Top-left texel of each glyph placed so far, by glyph key. build reads it to fill vertices,
    // so it must not be cleared between build and run.
    std::unordered_map<std::uint64_t, std::array<int, 2>> glyphPlaces;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    // Keyed by the image's address and filled on first use. An image is uploaded once, so later
    // changes to its pixels do not reach its texture.
    std::unordered_map<const AtlasImage*, GLuint> atlasTextures;
    // One transparent texel, bound to unit 0 while no atlas is needed, so that the sampler has a
    // complete texture to point at.
    GLuint emptyTexture = 0;
    // Scratch space kept between frames.
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Step> steps;
    std::vector<std::array<std::uint32_t, 2>> fans;  // first vertex, count
    std::vector<std::uint8_t> expanded;               // an indexed page as colours, to upload

    bool contextLost = false;  // its objects went with the context

    // Needs the context current unless contextLost is set. GL ignores the name 0 in these calls,
    // so a State that create gave up on half way can be destroyed too.
    ~State() {
        // The names mean nothing once their context is gone, and in a newer context the same
        // numbers may belong to other objects.
        if (contextLost) return;
        for (const auto& [image, texture] : atlasTextures) glDeleteTextures(1, &texture);
        const GLuint textures[] = {glyphTexture, resolvedTexture, emptyTexture};
        glDeleteTextures(3, textures);
        const GLuint renderbuffers[] = {colourSamples, stencilSamples};
        glDeleteRenderbuffers(2, renderbuffers);
        const GLuint framebuffers[] = {drawFramebuffer, resolvedFramebuffer};
        glDeleteFramebuffers(2, framebuffers);
        const GLuint buffers[] = {vertexBuffer, indexBuffer};
        glDeleteBuffers(2, buffers);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteProgram(program);
    }

    // Allocates storage for a new size, creating the objects the first time and respecifying the
    // same ones later. The old picture is lost: the new one starts opaque black with an empty
    // stencil. That happens only here, so between frames of one size the picture stays until the
    // list paints over it.
    void makeTarget(int width, int height) {
        targetWidth = width;
        targetHeight = height;
        if (!drawFramebuffer) {
            glGenFramebuffers(1, &drawFramebuffer);
            glGenFramebuffers(1, &resolvedFramebuffer);
            glGenRenderbuffers(1, &colourSamples);
            glGenRenderbuffers(1, &stencilSamples);
            glGenTextures(1, &resolvedTexture);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, colourSamples);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, stencilSamples);
        // Paths need a stencil value for each sample, so this buffer has the same sample count as
        // the colour one; a framebuffer with differing counts would be incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourSamples);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilSamples);

        glBindTexture(GL_TEXTURE_2D, resolvedTexture);
        // The same format as the multisampled colour buffer, which a resolving blit demands in GL
        // ES 3.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        setNearest();
        glBindFramebuffer(GL_FRAMEBUFFER, resolvedFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolvedTexture, 0);

        glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
        // The scissor also limits glClear, and would leave part of the new buffers undefined.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        // The Path steps count up and down from zero and put zero back, so this is the start their
        // rule rests on.
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Acts on the texture bound to the active unit. Without it the default minifying filter
    // expects mipmaps, and a texture with a single level would count as incomplete.
    static void setNearest() {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // Binds the new texture to the active unit as a side effect, but a cached one is returned
    // unbound, so the caller binds the result either way.
    GLuint atlasTexture(const AtlasImage* image) {
        if (!image) return emptyTexture;
        if (const auto it = atlasTextures.find(image); it != atlasTextures.end()) return it->second;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const std::uint8_t* pixels = image->pixels.data();
        if (image->indexed) {
            // A texture holds colours: the palette looked up once, here.
            expanded.resize(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4);
            // One byte for each texel: if texel 3 holds index 5, palette bytes 20 to 23 go to
            // bytes 12 to 15.
            for (std::size_t i = 0; i < image->pixels.size(); ++i)
                std::memcpy(expanded.data() + i * 4, image->palette.data() + static_cast<std::size_t>(image->pixels[i]) * 4, 4);
            pixels = expanded.data();
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // Linear filtering does the blending between four texels. The shader keeps its sampling
        // point within the picture's outermost texel centres, so neighbours in the atlas do not
        // bleed in.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        atlasTextures.emplace(image, texture);
        return texture;
    }

    // Where a glyph lies in the glyph atlas, uploaded on its first use; null
    // when the atlas is full.
    const std::array<int, 2>* placeGlyph(const PictureSource& source) {
        if (const auto it = glyphPlaces.find(source.glyphKey); it != glyphPlaces.end()) return &it->second;
        const int width = source.width, height = source.height;
        // Turned away before the shelves are touched, since a new shelf would not help a glyph
        // wider than the atlas.
        if (width > kGlyphAtlasSize || height > kGlyphAtlasSize) return nullptr;
        // A texel of space round each, so smooth sampling never reaches a neighbour.
        if (shelfX + width + 1 > kGlyphAtlasSize) {
            shelfX = 0;
            shelfY += shelfHeight + 1;
            shelfHeight = 0;
        }
        if (shelfY + height + 1 > kGlyphAtlasSize) return nullptr;
        const std::array<int, 2> place{shelfX, shelfY};
        shelfX += width + 1;
        shelfHeight = std::max(shelfHeight, height);
        glBindTexture(GL_TEXTURE_2D, glyphTexture);
        // Masks are one byte a pixel with rows packed tight, so the default alignment of 4 would
        // misread any width that is not a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, place[0], place[1], width, height, GL_RED, GL_UNSIGNED_BYTE,
                        source.glyph->mask.data());
        // The pointer stays good while other glyphs are added, as map nodes do not move, but not
        // past forgetGlyphs.
        return &glyphPlaces.emplace(source.glyphKey, place).first->second;
    }

    // Forgets only the places. The texels remain in the texture until new glyphs are uploaded over
    // them.
    void forgetGlyphs() {
        glyphPlaces.clear();
        shelfX = shelfY = shelfHeight = 0;
    }

    // Every glyph of the list in the atlas: when they do not all fit beside
    // those of earlier frames, the atlas starts again with this frame's.
    void placeGlyphs(const DrawList& list) {
        // The first pass may fail because of glyphs left from earlier frames; the second starts
        // with empty shelves. A glyph that has no place afterwards is skipped by build.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool fitted = true;
            for (const DrawCommand& command : list.commands())
                if (command.source.glyph && !placeGlyph(command.source)) {
                    fitted = false;
                    break;
                }
            if (fitted) return;
            forgetGlyphs();
        }
    }

    // Adds four vertices that differ only in position, and six indices. As the corners carry equal
    // values, it does not matter which of them GL takes the flat varyings from. The corners go
    // top-left, top-right, bottom-left, bottom-right, and the triangles 0 1 2 and 2 1 3 share the
    // diagonal.
    Vertex& quad(float left, float top, float right, float bottom, const Vertex& values) {
        const auto base = static_cast<std::uint32_t>(vertices.size());
        const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        for (const auto& corner : corners) {
            Vertex& vertex = vertices.emplace_back(values);
            vertex.x = corner[0];
            vertex.y = corner[1];
        }
        for (const std::uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(base + index);
        return vertices.back();
    }

    // Starts from zeros, so the fields a kind does not use are defined. The colour goes in with
    // its alpha not yet multiplied; the shader does that.
    static Vertex vertexOf(Kind kind, Colour colour) {
        Vertex vertex{};
        vertex.colour[0] = colour.r;
        vertex.colour[1] = colour.g;
        vertex.colour[2] = colour.b;
        vertex.colour[3] = colour.a;
        vertex.third[2] = static_cast<float>(kind);
        return vertex;
    }

    std::uint32_t indexCount() const { return static_cast<std::uint32_t>(indices.size()); }

    // The triangles that follow go to the last step when it draws triangles
    // in the same clip with the same atlas (or none), else to a new step.
    void triangleStep(const PixelRect& clip, const AtlasImage* atlas) {
        if (!steps.empty() && steps.back().op == Step::Op::Triangles && steps.back().clip == clip &&
            (steps.back().atlas == atlas || !atlas || !steps.back().atlas)) {
            // A step begun by shapes without a texture takes the atlas of the first picture that
            // joins it.
            if (atlas) steps.back().atlas = atlas;
            return;
        }
        Step& step = steps.emplace_back();
        step.op = Step::Op::Triangles;
        step.clip = clip;
        step.atlas = atlas;
        step.first = indexCount();
    }
    // Measures from the step's first index to the end of the array, so it works for a new step and
    // a joined one alike. The last step must be the one triangleStep left there.
    void endTriangles() { steps.back().count = indexCount() - steps.back().first; }

    // Makes no GL calls: it only fills the scratch arrays, whose capacity is kept from frame to
    // frame. It relies on placeGlyphs having run for the same list.
    void build(const DrawList& list) {
        vertices.clear();
        indices.clear();
        steps.clear();
        fans.clear();
        for (const DrawCommand& command : list.commands()) {
            const PixelRect& clip = command.clip;
            // An empty clip can show nothing, and its negative size would be an error for
            // glScissor.
            if (clip.left >= clip.right || clip.top >= clip.bottom) continue;
            switch (command.kind) {
            case DrawCommand::Kind::Clear: {
                Step& step = steps.emplace_back();
                step.op = Step::Op::Clear;
                step.clip = clip;
                step.colour = command.colour;
                break;
            }
            case DrawCommand::Kind::Rect: {
                // The clip is applied to the edges themselves, so the rectangle the shader
                // measures is the visible one. Clip edges are whole pixels, so rounding outwards
                // below cannot leave the clip.
                const float left = std::max(command.left, static_cast<float>(clip.left));
                const float right = std::min(command.right, static_cast<float>(clip.right));
                const float top = std::max(command.top, static_cast<float>(clip.top));
                const float bottom = std::min(command.bottom, static_cast<float>(clip.bottom));
                if (left >= right || top >= bottom) break;
                triangleStep(clip, nullptr);
                Vertex values = vertexOf(Kind::Rect, command.colour);
                values.first[0] = left;
                values.first[1] = top;
                values.first[2] = right;
                values.first[3] = bottom;
                // The quad covers whole pixels and the shader works out the share of each. For
                // left 2.25 and right 5.5 it spans 2 to 6: pixel 2 gets 0.75 of the alpha, pixels
                // 3 and 4 all of it, pixel 5 gets 0.5.
                quad(std::floor(left), std::floor(top), std::ceil(right), std::ceil(bottom), values);
                endTriangles();
                break;
            }
            case DrawCommand::Kind::Path: addPath(list, command); break;
            case DrawCommand::Kind::Picture: addPicture(command); break;
            case DrawCommand::Kind::Mask: {
                const auto found = glyphPlaces.find(command.source.glyphKey);
                if (found == glyphPlaces.end()) break;
                triangleStep(clip, nullptr);
                Vertex values = vertexOf(Kind::Glyph, command.colour);
                // The shift from target pixel to atlas texel. A glyph at texel (40, 8) drawn at
                // pixel (100, 50) stores (-60, -42), so pixel (103, 52) reads texel (43, 10).
                values.first[0] = static_cast<float>(found->second[0] - command.x);
                values.first[1] = static_cast<float>(found->second[1] - command.y);
                // Not cut to the clip here; the scissor of the step does that. The quad is exactly
                // the glyph's size, so no texel beyond it is fetched.
                quad(static_cast<float>(command.x), static_cast<float>(command.y),
                     static_cast<float>(command.x + command.source.width),
                     static_cast<float>(command.y + command.source.height), values);
                endTriangles();
                break;
            }
            case DrawCommand::Kind::ExtendBars: {
                Step& step = steps.emplace_back();
                step.op = Step::Op::Extend;
                // The bars lie outside the command's clip, which only tells where the picture
                // ends, so the scissor has to be opened to the whole target.
                step.clip = {0, 0, list.width(), list.height()};
                step.first = indexCount();
                // The rows of the picture count up from its foot in GL.
                Vertex above = vertexOf(Kind::Frame, {});
                // With a height of 100 and a clip from 10 to 90, the first picture row is GL row
                // 89, and the last, row 89 from the top, is GL row 10.
                above.first[0] = static_cast<float>(list.height() - 1 - clip.top);
                Vertex below = vertexOf(Kind::Frame, {});
                below.first[0] = static_cast<float>(list.height() - clip.bottom);
                const auto left = static_cast<float>(clip.left), right = static_cast<float>(clip.right);
                if (clip.top > 0) quad(left, 0, right, static_cast<float>(clip.top), above);
                if (clip.bottom < list.height())
                    quad(left, static_cast<float>(clip.bottom), right, static_cast<float>(list.height()), below);
                steps.back().count = indexCount() - steps.back().first;
                break;
            }
            }
        }
    }

    // Turns always the same way, and goes back and forth across and down at
    // most once each: a convex polygon, which no star or loop is.
    static bool convex(const std::vector<Vec2>& points, std::size_t from, std::size_t to) {
        int turn = 0, acrossChanges = 0, downChanges = 0;
        float lastX = 0, lastY = 0;
        const std::size_t count = to - from;
        for (std::size_t i = 0; i < count; ++i) {
            const Vec2 a = points[from + i], b = points[from + (i + 1) % count], c = points[from + (i + 2) % count];
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float cross = dx * (c.y - b.y) - dy * (c.x - b.x);
            // Points in a straight line give zero and say nothing about the turn. In the same way,
            // upright edges are passed over in the count across and level ones in the count down.
            if (cross != 0) {
                const int sign = cross > 0 ? 1 : -1;
                if (turn != 0 && sign != turn) return false;
                turn = sign;
            }
            if (dx != 0) {
                if (lastX != 0 && (dx > 0) != (lastX > 0)) ++acrossChanges;
                lastX = dx;
            }
            if (dy != 0) {
                if (lastY != 0 && (dy > 0) != (lastY > 0)) ++downChanges;
                lastY = dy;
            }
        }
        // The changes counted once round, the one back to the start aside.
        return acrossChanges <= 2 && downChanges <= 2;
    }

    // Turns a filled path into plain triangles when it is one convex contour, else into a Path
    // step that counts windings in the stencil. The command must have at least one contour, and
    // its contours are read as one unbroken run of points.
    void addPath(const DrawList& list, const DrawCommand& command) {
        const auto& points = list.points();
        const std::size_t from = list.contourStart(command.firstContour);
        const std::size_t to = list.contourEnds()[command.firstContour + command.contours - 1];
        if (to < from + 3) return;
        float minX = points[from].x, maxX = minX, minY = points[from].y, maxY = minY;
        for (std::size_t i = from; i < to; ++i) {
            // Infinity or NaN in either coordinate makes the sum non-finite, and the whole path is
            // dropped: it has no usable bounds, and converting such a value to int is undefined.
            if (!std::isfinite(points[i].x + points[i].y)) return;
            minX = std::min(minX, points[i].x);
            maxX = std::max(maxX, points[i].x);
            minY = std::min(minY, points[i].y);
            maxY = std::max(maxY, points[i].y);
        }
        // Rounded outwards to whole pixels, then cut to the clip, so a partly covered edge pixel
        // stays inside the box.
        PixelRect box{std::max(command.clip.left, static_cast<int>(std::floor(minX))),
                      std::max(command.clip.top, static_cast<int>(std::floor(minY))),
                      std::min(command.clip.right, static_cast<int>(std::ceil(maxX))),
                      std::min(command.clip.bottom, static_cast<int>(std::ceil(maxY)))};
        if (box.left >= box.right || box.top >= box.bottom) return;
        const Vertex plain = vertexOf(Kind::Fill, command.colour);
        if (command.contours == 1 && convex(points, from, to)) {
            // A convex contour (most shapes: rectangles, rounded ones,
            // ellipses) covers each sample at most once: its triangles go
            // straight in with the rest, no stencil needed.
            triangleStep(command.clip, nullptr);
            const auto base = static_cast<std::uint32_t>(vertices.size());
            for (std::size_t i = from; i < to; ++i) {
                Vertex& vertex = vertices.emplace_back(plain);
                vertex.x = points[i].x;
                vertex.y = points[i].y;
            }
            // A fan from the first point, n - 2 triangles for n points: five points give 0 1 2, 0
            // 2 3 and 0 3 4. Indexed triangles are used because separate fans could not be joined
            // in one draw.
            for (std::uint32_t i = 1; i + 1 < to - from; ++i) {
                indices.push_back(base);
                indices.push_back(base + i);
                indices.push_back(base + i + 1);
            }
            endTriangles();
            return;
        }
        // The reference stays valid to the end of the method because nothing below adds a step.
        Step& step = steps.emplace_back();
        step.op = Step::Op::Path;
        step.clip = box;
        step.first = static_cast<std::uint32_t>(fans.size());
        for (std::uint32_t contour = command.firstContour; contour < command.firstContour + command.contours; ++contour) {
            const std::size_t start = list.contourStart(contour), end = list.contourEnds()[contour];
            // Two points or fewer enclose no area; the path's other contours are still drawn.
            if (end < start + 3) continue;
            fans.push_back({static_cast<std::uint32_t>(vertices.size()), static_cast<std::uint32_t>(end - start)});
            for (std::size_t i = start; i < end; ++i) {
                Vertex& vertex = vertices.emplace_back(plain);
                vertex.x = points[i].x;
                vertex.y = points[i].y;
            }
        }
        step.count = static_cast<std::uint32_t>(fans.size()) - step.first;
        // These six indices belong to the Path step alone: the next triangleStep finds a different
        // op at the back and starts after them.
        step.cover = indexCount();
        // Covers the whole box, which is also the scissor, so each stencil value the fans may have
        // changed is reset. It shares the fans' colour: at zero alpha the shader discards in both
        // passes and the stencil stays untouched.
        quad(static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
             static_cast<float>(box.bottom), plain);
    }

    // Handles pictures under any invertible transform. The quad is only the upright bounding box
    // of the transformed picture; the shader maps each pixel centre back and discards those that
    // fall outside.
    void addPicture(const DrawCommand& command) {
        const Affine& to = command.toPixels;
        Affine back;
        // A transform squashed to a line or a point has no way back from pixels to texels, so
        // nothing is drawn.
        if (!to.invert(back)) return;
        const PictureSource& source = command.source;
        const auto width = static_cast<float>(source.width), height = static_cast<float>(source.height);
        const Vec2 corners[4] = {to.apply({0, 0}), to.apply({width, 0}), to.apply({0, height}), to.apply({width, height})};
        float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
        for (const Vec2& corner : corners) {
            minX = std::min(minX, corner.x);
            maxX = std::max(maxX, corner.x);
            minY = std::min(minY, corner.y);
            maxY = std::max(maxY, corner.y);
        }
        const PixelRect& clip = command.clip;
        const float left = std::max(static_cast<float>(clip.left), std::floor(minX));
        const float right = std::min(static_cast<float>(clip.right), std::ceil(maxX));
        const float top = std::max(static_cast<float>(clip.top), std::floor(minY));
        const float bottom = std::min(static_cast<float>(clip.bottom), std::ceil(maxY));
        if (left >= right || top >= bottom) return;
        Vertex values = vertexOf(source.glyph ? Kind::GlyphPicture : Kind::AtlasPicture, command.colour);
        if (source.glyph) {
            const auto found = glyphPlaces.find(source.glyphKey);
            if (found == glyphPlaces.end()) return;
            values.third[0] = static_cast<float>(found->second[0]);
            values.third[1] = static_cast<float>(found->second[1]);
        } else {
            if (!source.image) return;
            values.third[0] = static_cast<float>(source.x);
            values.third[1] = static_cast<float>(source.y);
        }
        // The shader computes x as a * cx + c * cy + tx and y as b * cx + d * cy + ty. For a
        // picture doubled in size and moved to (10, 20), the inverse has a = d = 0.5, tx = -5, ty
        // = -10, so the pixel centre (12.5, 20.5) lands on (1.25, 0.25) in the picture.
        values.first[0] = back.a;
        values.first[1] = back.b;
        values.first[2] = back.c;
        values.first[3] = back.d;
        values.second[0] = back.tx;
        values.second[1] = back.ty;
        values.second[2] = width;
        values.second[3] = height;
        triangleStep(clip, source.glyph ? nullptr : source.image);
        quad(left, top, right, bottom, values);
        endTriangles();
    }

    // GL measures the scissor from the foot: in a target 100 high, a clip from 10 to 30 becomes y
    // = 70 with height 20.
    void scissor(const PixelRect& clip) const {
        glScissor(clip.left, targetHeight - clip.bottom, clip.right - clip.left, clip.bottom - clip.top);
    }

    // With an index buffer bound, the pointer argument is a byte offset into it: first = 12 means
    // byte 48.
    void drawTriangles(std::uint32_t first, std::uint32_t count) const {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(std::uint32_t)));
    }

    // Averages the samples into resolvedTexture. It leaves the draw framebuffer bound and the
    // scissor test on, with its rectangle unchanged, so that run can carry on in the middle of a
    // frame.
    void resolve() const {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedFramebuffer);
        // The scissor also applies to blits and would resolve only part of the picture.
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, targetWidth, targetHeight, 0, 0, targetWidth, targetHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
        glEnable(GL_SCISSOR_TEST);
    }

    // Uploads the arrays build made and replays the steps in order, which matters because later
    // shapes blend over earlier ones. It sets the state it depends on, as other GL code may have
    // run since the last frame.
    void run() {
        glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
        glViewport(0, 0, targetWidth, targetHeight);
        glUseProgram(program);
        glUniform2f(sizeUniform, static_cast<float>(targetWidth), static_cast<float>(targetHeight));
        glUniform1f(heightUniform, static_cast<float>(targetHeight));
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STREAM_DRAW);
        // The index buffer binding is stored in the vertex array object, so this has to follow
        // glBindVertexArray.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STREAM_DRAW);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, glyphTexture);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, resolvedTexture);
        // Unit 0 stays active from here on: atlasTexture and the bindings in the loop act on the
        // active unit, and must not displace the glyphs on unit 1 or the frame on unit 2.
        glActiveTexture(GL_TEXTURE0);
        const AtlasImage* boundAtlas = nullptr;
        glBindTexture(GL_TEXTURE_2D, emptyTexture);

        glEnable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_STENCIL_TEST);
        for (const Step& step : steps) {
            scissor(step.clip);
            switch (step.op) {
            case Step::Op::Clear:
                glClearColor(step.colour.r, step.colour.g, step.colour.b, step.colour.a);
                glClear(GL_COLOR_BUFFER_BIT);
                break;
            case Step::Op::Triangles:
                // A step without an atlas samples none, so whatever is bound may stay for the next
                // step that needs it.
                if (step.atlas && step.atlas != boundAtlas) {
                    boundAtlas = step.atlas;
                    glBindTexture(GL_TEXTURE_2D, atlasTexture(step.atlas));
                }
                drawTriangles(step.first, step.count);
                break;
            case Step::Op::Path:
                // The winding number into the stencil, then the colour where
                // it is not zero, which also clears the stencil again.
                glEnable(GL_STENCIL_TEST);
                // The fans only count. Their triangles may reach outside a hollow shape, but there
                // they overlap in opposite directions and cancel out.
                glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
                glStencilFunc(GL_ALWAYS, 0, 0xFF);
                // Facing adds or subtracts one, so a square inside another that turns the opposite
                // way sums to 0 and is a hole, while one turning the same way sums to 2 and is
                // filled. Wrapping matters: a count may pass below zero, to 255, and come back.
                glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
                glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
                for (std::uint32_t fan = step.first; fan < step.first + step.count; ++fan)
                    glDrawArrays(GL_TRIANGLE_FAN, static_cast<GLint>(fans[fan][0]), static_cast<GLsizei>(fans[fan][1]));
                // Colour writes come back before the covering quad, and later Clear steps depend
                // on them too.
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
                glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
                drawTriangles(step.cover, 6);
                glDisable(GL_STENCIL_TEST);
                break;
            case Step::Op::Extend:
                // The shader cannot read the multisampled buffer it is drawing to, so the picture
                // so far is resolved first and the bars take their rows from that copy.
                resolve();
                // The row is copied as it stands, alpha included, instead of being laid over what
                // was in the bars.
                glDisable(GL_BLEND);
                drawTriangles(step.first, step.count);
                glEnable(GL_BLEND);
                break;
            }
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        // Brings the texture up to date with the finished frame; present and readPixels use only
        // that.
        resolve();
        glDisable(GL_SCISSOR_TEST);
    }
};

// Needs a current GL context. Returns either a ready rasteriser or a text saying what went wrong;
// on failure State's destructor releases what had been made.
std::variant<std::unique_ptr<GpuRasteriser>, std::string> GpuRasteriser::create() {
    auto state = std::make_unique<State>();
    // Errors left from before are not this set-up's.
    while (glGetError() != GL_NO_ERROR) {
    }
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!version) return std::string("no GL context is current");
    state->description = std::string(version) + " on " + (renderer ? renderer : "an unnamed renderer");
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Takes four samples or as many as the driver allows: a maximum of 16 gives 4, a maximum of 2
    // gives 2.
    state->samples = std::clamp(static_cast<int>(maxSamples), 0, kWantedSamples);

    std::string error;
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader, error);
    const GLuint fragment = vertex ? compile(GL_FRAGMENT_SHADER, kFragmentShader, error) : 0;
    if (!vertex || !fragment) {
        // Reached with 0 when the vertex shader itself failed, which GL ignores.
        glDeleteShader(vertex);
        return error;
    }
    state->program = glCreateProgram();
    glAttachShader(state->program, vertex);
    glAttachShader(state->program, fragment);
    const char* attributes[] = {"a_position", "a_colour", "a_first", "a_second", "a_third"};
    // Locations are fixed before linking, since they take effect only then; the attribute set-up
    // below uses the same 0 to 4.
    for (GLuint i = 0; i < 5; ++i) glBindAttribLocation(state->program, i, attributes[i]);
    glLinkProgram(state->program);
    // The program keeps the attached shaders alive, so they are only marked here and go when it is
    // deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(state->program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        glGetProgramInfoLog(state->program, sizeof log, nullptr, log);
        return std::string("the shaders do not link: ") + log;
    }
    glUseProgram(state->program);
    state->sizeUniform = glGetUniformLocation(state->program, "u_size");
    state->heightUniform = glGetUniformLocation(state->program, "u_height");
    // Sampler uniforms hold texture unit numbers and belong to the program in use, hence
    // glUseProgram first. run binds its textures to these same units.
    glUniform1i(glGetUniformLocation(state->program, "u_atlas"), 0);
    glUniform1i(glGetUniformLocation(state->program, "u_glyphs"), 1);
    glUniform1i(glGetUniformLocation(state->program, "u_frame"), 2);

    glGenVertexArrays(1, &state->vertexArray);
    glGenBuffers(1, &state->vertexBuffer);
    glGenBuffers(1, &state->indexBuffer);
    glBindVertexArray(state->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, state->vertexBuffer);
    const GLint sizes[] = {2, 4, 4, 4, 4};
    std::size_t offset = 0;
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        // Remembers the buffer bound at this moment, so run can refill vertexBuffer without
        // describing the attributes again.
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offset * sizeof(float)));
        offset += static_cast<std::size_t>(sizes[i]);
    }
    glBindVertexArray(0);

    glGenTextures(1, &state->glyphTexture);
    glBindTexture(GL_TEXTURE_2D, state->glyphTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kGlyphAtlasSize, kGlyphAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenTextures(1, &state->emptyTexture);
    glBindTexture(GL_TEXTURE_2D, state->emptyTexture);
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
    State::setNearest();
    // One check at the end is enough, because GL keeps an error flag until it is read.
    if (const GLenum problem = glGetError(); problem != GL_NO_ERROR)
        return "GL error " + std::to_string(problem) + " while setting up";
    return std::unique_ptr<GpuRasteriser>(new GpuRasteriser(std::move(state)));
}

GpuRasteriser::GpuRasteriser(std::unique_ptr<State> state) : state_(std::move(state)) {}
GpuRasteriser::~GpuRasteriser() = default;

const std::string& GpuRasteriser::description() const { return state_->description; }

// To be called before destruction when the context has gone, so that the destructor makes no GL
// calls.
void GpuRasteriser::forgetLostContext() { state_->contextLost = true; }

void GpuRasteriser::draw(const DrawList& list) {
    State& state = *state_;
    // An empty list size leaves the target and the last picture as they were.
    if (list.width() <= 0 || list.height() <= 0) return;
    if (list.width() != state.targetWidth || list.height() != state.targetHeight) state.makeTarget(list.width(), list.height());
    // All glyphs are placed before any vertex is built, because starting the atlas afresh would
    // invalidate places already written into vertices.
    state.placeGlyphs(list);
    state.build(list);
    state.run();
}

// Copies pixel for pixel, with no scaling, to the default framebuffer, and leaves that one bound.
void GpuRasteriser::present() {
    const State& state = *state_;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.resolvedFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, state.targetWidth, state.targetHeight, 0, 0, state.targetWidth, state.targetHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Gives the picture with its top row first, four bytes a pixel. Before anything has been drawn the
// image comes out with zero size.
void GpuRasteriser::readPixels(Image& out) {
    const State& state = *state_;
    out.resize(state.targetWidth, state.targetHeight);
    if (state.targetWidth <= 0 || state.targetHeight <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.resolvedFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, state.targetWidth, state.targetHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL's rows count from the foot.
    const auto bytes = static_cast<std::size_t>(state.targetWidth) * 4;
    std::vector<std::uint8_t> swap(bytes);
    // Swaps rows from the outside in. With five rows, 0 and 4 then 1 and 3 change places, and the
    // middle one is already right.
    for (int y = 0; y < state.targetHeight / 2; ++y) {
        std::uint8_t* a = out.row(y);
        std::uint8_t* b = out.row(state.targetHeight - 1 - y);
        std::memcpy(swap.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, swap.data(), bytes);
    }
}

}  // namespace quorvane::engine::render
