#pragma once

#include "engine/render/framebuffer.h"

#include <array>
#include <filesystem>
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
// Pages are kept with premultiplied alpha, so filtering never pulls the
// colour of a clear pixel into an edge, each with halved copies for drawing
// small: a box on a multiple of 2^level pixels is clear of its neighbours in
// every copy down to that level.
struct Atlas {
    struct Sprite {
        int x = 0, y = 0, width = 0, height = 0;
        int page = 0;
    };
    static constexpr int kLevels = 4;  // the page and its half, quarter and eighth

    float scale = 1;  // pixels per layout unit; 1 when the index does not say
    // pages[page][level]: level 0 the page itself, each next one half as large.
    std::vector<std::vector<Image>> pages;
    std::unordered_map<std::string, Sprite> sprites;

    const Sprite* find(const std::string& name) const {
        const auto it = sprites.find(name);
        return it == sprites.end() ? nullptr : &it->second;
    }
};

struct AtlasProblem {
    std::string message;  // names the file and what is wrong
};

// Reads an atlas whole. A sprite that lies outside its page is left out and
// named in `skipped`; a damaged index or an unreadable page fails the read.
std::variant<Atlas, AtlasProblem> readAtlas(const std::filesystem::path& indexFile, std::vector<std::string>* skipped);

// The copy of a sprite's pixels to draw it from when it covers `pixels` of
// the screen across its width: the smallest copy that still has at least one
// texel a pixel, and where the sprite lies in it.
struct SpriteLevel {
    const Image* image = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
};
SpriteLevel spriteLevel(const Atlas& atlas, const Atlas::Sprite& sprite, float pixelsAcross, float pixelsDown);

}  // namespace quorvane::engine::render
