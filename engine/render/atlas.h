#pragma once

#include "engine/render/framebuffer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quorvane::engine::render {

// The sprites of a scene: pages of pixels and, by name, where on which page
// each sprite lies. The index (atlas.json) says
//   "scale": the pixels per layout unit the sprites were drawn for (each at
//            the largest size its scene shows it), so a sprite drawn at more
//            than that many pixels a unit is drawn larger than its pixels;
//   "pages": the page pictures, relative to the index ("image" for one);
//   "sprites": name -> [x, y, width, height] or [x, y, width, height, page].
// A page is read when a sprite on it is first drawn, and kept with
// premultiplied alpha, so filtering never pulls the colour of a clear pixel
// into an edge (as palette indices when its file has a palette), together
// with halved copies for drawing small: a box on a
// multiple of 2^level pixels is clear of its neighbours in every copy down to
// that level.
// One copy of a page: premultiplied colours, four bytes a pixel, or (the
// page itself, as its file stores it) one palette index a pixel and a
// premultiplied palette, a quarter of the memory.
struct AtlasImage {
    int width = 0, height = 0;
    bool indexed = false;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint8_t, 256 * 4> palette{};

    int bytesPerPixel() const { return indexed ? 1 : 4; }
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width * bytesPerPixel());
    }
    // The premultiplied colour of one pixel.
    const std::uint8_t* texel(int x, int y) const {
        const std::uint8_t* at = row(y) + static_cast<std::size_t>(x * bytesPerPixel());
        return indexed ? palette.data() + static_cast<std::size_t>(*at) * 4 : at;
    }
};

class Atlas {
public:
    struct Sprite {
        int x = 0, y = 0, width = 0, height = 0;
        int page = 0;
    };
    static constexpr int kLevels = 4;  // the page and its half, quarter and eighth

    float scale() const { return scale_; }  // pixels per layout unit; 1 when the index does not say
    const Sprite* find(const std::string& name) const {
        const auto it = sprites_.find(name);
        return it == sprites_.end() ? nullptr : &it->second;
    }
    const std::unordered_map<std::string, Sprite>& sprites() const { return sprites_; }
    std::size_t pageCount() const { return pages_.size(); }
    // The page and its halved copies (level 0 the page itself), read on the
    // first call; null when the picture cannot be read, with the reason.
    const std::vector<AtlasImage>* levels(int page, std::string* problem);

private:
    friend struct AtlasReader;
    struct Page {
        std::filesystem::path file;
        int width = 0, height = 0;
        std::vector<AtlasImage> levels;  // empty until read
        std::optional<std::string> problem;
    };
    float scale_ = 1;
    std::vector<Page> pages_;
    std::unordered_map<std::string, Sprite> sprites_;
};

struct AtlasProblem {
    std::string message;  // names the file and what is wrong
};

// Reads an atlas's index and its pages' sizes. A sprite that lies outside
// its page is left out and named in `skipped`; a damaged index or a page
// that is no PNG picture fails the read.
std::variant<Atlas, AtlasProblem> readAtlas(const std::filesystem::path& indexFile, std::vector<std::string>* skipped);

// The copy of a sprite's pixels to draw it from when it covers `pixelsAcross`
// x `pixelsDown` of the screen: the smallest copy that still has at least one
// texel a pixel on both axes, and where the sprite lies in it.
struct SpriteLevel {
    const AtlasImage* image = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
};
SpriteLevel spriteLevel(const std::vector<AtlasImage>& levels, const Atlas::Sprite& sprite, float pixelsAcross,
                        float pixelsDown);

}  // namespace quorvane::engine::render
