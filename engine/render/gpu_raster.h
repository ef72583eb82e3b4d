#pragma once

#include "engine/render/draw_list.h"
#include "engine/render/framebuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace quorvane::engine::render {

// Draws a draw list with OpenGL ES 3.0 (WebGL 2 in the browser), into a
// picture of its own that present() puts on the screen and readPixels() reads
// back. Its pixels follow the software rasteriser's: rectangles, pictures and
// glyphs are worked out per pixel as the software does, and shapes are filled
// through the stencil with 4× multisampling, so only their edges differ a
// little.
//
// Needs its GL context current in every call, the destructor too.
class GpuRasteriser {
public:
    // Null and the reason when the context lacks what it needs.
    static std::variant<std::unique_ptr<GpuRasteriser>, std::string> create();
    ~GpuRasteriser();
    GpuRasteriser(const GpuRasteriser&) = delete;
    GpuRasteriser& operator=(const GpuRasteriser&) = delete;

    // Draws the list over what the picture holds (a list begins by clearing).
    // A list of another size starts a new, cleared picture.
    void draw(const DrawList& list);
    // Copies the picture to the context's own framebuffer, which must be of
    // the list's size.
    void present();
    // The picture, rows from the top.
    void readPixels(Image& out);
    // A description of the GL in use, for the one line the backends print.
    const std::string& description() const;
    // The context was lost: its objects are gone, and the destructor is
    // not to delete them (in the context that came back they are not its own).
    void forgetLostContext();

private:
    struct State;
    explicit GpuRasteriser(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quorvane::engine::render
