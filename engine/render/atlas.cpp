/*
 * Turns an atlas index and its page pictures into pixels a frame can draw from. readAtlas parses
 * the JSON and checks page paths and sprite boxes, but takes just the size of each page and leaves
 * its pixels on disk. Atlas::levels decodes a page on first request, premultiplies it, adds the
 * halved copies and keeps either those or the reason it failed. spriteLevel then works on the list
 * that levels returned: it picks the copy to sample and translates the sprite's box into that
 * copy.
 */
#include "engine/render/atlas.h"

#include "engine/content_file.h"
#include "engine/render/atlas_index.h"
#include "engine/render/png.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quorvane::engine::render {
namespace {

// An index larger than this is not one the atlas tool wrote.
constexpr std::size_t kMaxIndexBytes = std::size_t{16} << 20;

// Adding 127 before the division rounds to the nearest value: colour 200 at alpha 128 gives 25727
// / 255 = 100. Alpha 255 leaves a colour as it was and alpha 0 turns it to black. A second pass
// over the same pixels would darken them again, so each branch of readPage runs this once.
void premultiply(std::uint8_t* colours, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, colours += 4) {
        const unsigned alpha = colours[3];
        for (std::size_t c = 0; c < 3; ++c) colours[c] = static_cast<std::uint8_t>((colours[c] * alpha + 127) / 255);
    }
}

// Each pixel the mean of the two by two beneath it; an odd last row or
// column averages with clear pixels, as the page is clear beyond its edge.
AtlasImage halve(const AtlasImage& from) {
    // `indexed` stays false here, so a halved copy holds four-byte colours even when the page
    // holds palette indices. The mean of two indices would name an unrelated colour, which is why
    // the pixels are read through texel.
    AtlasImage to;
    // Rounding up keeps the odd last column: a page 5 wide becomes 3 wide, and one of width 1
    // stays at 1 rather than vanishing.
    to.width = (from.width + 1) / 2;
    to.height = (from.height + 1) / 2;
    to.pixels.resize(static_cast<std::size_t>(to.width) * static_cast<std::size_t>(to.height) * 4);
    static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
    const auto at = [&](int x, int y) { return x < from.width && y < from.height ? from.texel(x, y) : kClear; };
    std::uint8_t* out = to.pixels.data();
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x, out += 4) {
            const std::uint8_t* quad[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)};
            // Alpha is averaged like the colours, which is right only because the colours are
            // premultiplied. The 2 rounds to nearest, and four times 255 gives 1022 / 4 = 255, so
            // a full value stays full.
            for (std::size_t c = 0; c < 4; ++c)
                out[c] = static_cast<std::uint8_t>((0u + quad[0][c] + quad[1][c] + quad[2][c] + quad[3][c] + 2u) / 4);
        }
    return to;
}

// The page as its file holds it: indices when it has a palette, else colours.
std::variant<AtlasImage, ImageError> readPage(const std::filesystem::path& file) {
    auto decoded = readPngKeepingPalette(file);
    if (auto* error = std::get_if<ImageError>(&decoded)) return *error;
    AtlasImage image;
    if (auto* indexed = std::get_if<IndexedImage>(&decoded)) {
        image.width = indexed->width;
        image.height = indexed->height;
        image.indexed = true;
        image.pixels = std::move(indexed->indices);
        image.palette = indexed->palette;
        // Premultiplying the 256 palette entries covers all the pixels at once, and the indices
        // stay as they were decoded.
        premultiply(image.palette.data(), 256);
    } else {
        Image& colours = std::get<Image>(decoded);
        image.width = colours.width;
        image.height = colours.height;
        image.pixels = std::move(colours.pixels);
        premultiply(image.pixels.data(), image.pixels.size() / 4);
    }
    return image;
}

}  // namespace

// Atlas names this struct as its friend, which is what lets the reader fill the private pages,
// sprites and scale.
struct AtlasReader {
    static std::variant<Atlas, AtlasProblem> read(const std::filesystem::path& indexFile, std::vector<std::string>* skipped) {
        const std::string where = "atlas " + indexFile.string();
        std::string text;
        if (auto error = readRegularFile(indexFile, kMaxIndexBytes, text)) return AtlasProblem{where + ": " + *error};
        Atlas atlas;
        // The at() and get() calls below throw on a missing key or a wrong type. The catch turns
        // that into an AtlasProblem, and the half-filled atlas is dropped.
        try {
            const nlohmann::json index = nlohmann::json::parse(text);
            if (index.contains("scale")) {
                atlas.scale_ = index.at("scale").get<float>();
                // Written as a negated comparison so that NaN fails as well; infinity passes the
                // first test and is stopped by isfinite.
                if (!(atlas.scale_ > 0) || !std::isfinite(atlas.scale_)) return AtlasProblem{where + ": \"scale\" must be a positive number"};
            }
            // Each page a picture inside the index's folder, links followed.
            const nlohmann::json pageNames = index.contains("pages") ? index.at("pages") : nlohmann::json::array({index.at("image")});
            if (!pageNames.is_array()) return AtlasProblem{where + ": \"pages\" must list the page pictures"};
            if (pageNames.empty()) return AtlasProblem{where + ": \"pages\" is empty"};
            for (const nlohmann::json& name : pageNames) {
                auto file = atlasImageFile(indexFile, name);
                if (auto* why = std::get_if<std::string>(&file)) return AtlasProblem{where + ": " + *why};
                Atlas::Page page;
                page.file = std::get<std::filesystem::path>(file);
                // The size is needed now to check the sprite boxes, and levels later compares the
                // decoded picture with it.
                auto size = readPngSize(page.file);
                if (auto* error = std::get_if<ImageError>(&size)) return AtlasProblem{where + ": " + error->message};
                page.width = std::get<ImageSize>(size).width;
                page.height = std::get<ImageSize>(size).height;
                atlas.pages_.push_back(std::move(page));
            }
            for (const auto& entry : index.at("sprites").items()) {
                const nlohmann::json& value = entry.value();
                // An entry of the wrong shape fails the whole index, while a bad page number or a
                // box off its page costs just that sprite.
                if (!value.is_array() || (value.size() != 4 && value.size() != 5))
                    return AtlasProblem{where + ": sprite " + entry.key() + " must be [x, y, width, height, page]"};
                // The page a whole number naming one of the pages; the box checked against it.
                const nlohmann::json& pageValue = value.size() == 5 ? value[4] : nlohmann::json(0);
                // The type is tested before the value is read, as get would cut 1.5 down to 1 and
                // would throw on a string, failing the whole index. An entry of four numbers lies
                // on page 0. An unsigned number too large for int64 turns negative in the
                // conversion and is refused too.
                const bool onPage = pageValue.is_number_integer() && pageValue.get<std::int64_t>() >= 0 &&
                                    pageValue.get<std::int64_t>() < static_cast<std::int64_t>(atlas.pages_.size());
                if (!onPage) {
                    if (skipped) skipped->push_back(entry.key());
                    continue;
                }
                const int pageIndex = static_cast<int>(pageValue.get<std::int64_t>());
                const Atlas::Page& page = atlas.pages_[static_cast<std::size_t>(pageIndex)];
                // The page number is left out because readSpriteBox accepts exactly four numbers.
                const auto box = readSpriteBox(nlohmann::json::array({value[0], value[1], value[2], value[3]}), page.width, page.height);
                if (std::holds_alternative<std::string>(box)) {
                    if (skipped) skipped->push_back(entry.key());
                    continue;
                }
                const auto& [x, y, width, height] = std::get<std::array<int, 4>>(box);
                atlas.sprites_[entry.key()] = Atlas::Sprite{x, y, width, height, pageIndex};
            }
        } catch (const nlohmann::json::exception& error) {
            return AtlasProblem{where + ": " + error.what()};
        }
        return atlas;
    }
};

std::variant<Atlas, AtlasProblem> readAtlas(const std::filesystem::path& indexFile, std::vector<std::string>* skipped) {
    return AtlasReader::read(indexFile, skipped);
}

// An index out of range returns null without touching `problem`. The list returned belongs to the
// page and is reused by later calls.
const std::vector<AtlasImage>* Atlas::levels(int index, std::string* problem) {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    Page& page = pages_[static_cast<std::size_t>(index)];
    // Neither copies nor a problem means the page has not been tried yet. A page that failed once
    // is not read again; its stored reason is handed out each time.
    if (page.levels.empty() && !page.problem) {
        auto decoded = readPage(page.file);
        if (auto* error = std::get_if<ImageError>(&decoded)) {
            page.problem = error->message;
        } else if (std::get<AtlasImage>(decoded).width != page.width || std::get<AtlasImage>(decoded).height != page.height) {
            // The sprite boxes were checked against the old size, so on a smaller picture they
            // could reach past its pixels.
            page.problem = page.file.string() + ": changed size since its atlas was read";
        } else {
            // Level 0 goes in first, and each further level halves the one before it: 1024 wide,
            // then 512, 256 and 128.
            page.levels.push_back(std::move(std::get<AtlasImage>(decoded)));
            while (static_cast<int>(page.levels.size()) < kLevels) page.levels.push_back(halve(page.levels.back()));
        }
    }
    if (page.problem) {
        if (problem) *problem = *page.problem;
        return nullptr;
    }
    return &page.levels;
}

SpriteLevel spriteLevel(const std::vector<AtlasImage>& levels, const Atlas::Sprite& sprite, float pixelsAcross,
                        float pixelsDown) {
    // Texels per pixel along the axis drawn less small, so that no axis blurs.
    const float shrink = std::min(static_cast<float>(sprite.width) / std::max(pixelsAcross, 1e-3f),
                                  static_cast<float>(sprite.height) / std::max(pixelsDown, 1e-3f));
    // Each step down needs twice the shrink and a corner that falls on a whole texel of the next
    // copy. A 64 x 64 sprite at (8, 16) drawn 20 x 20 has a shrink of 3.2: level 1 needs 2 and is
    // taken, level 2 needs 4 and is not. The sprite is then read at (4, 8), 32 x 32.
    int level = 0;
    while (level + 1 < static_cast<int>(levels.size()) && shrink >= static_cast<float>(2 << level) &&
           sprite.x % (2 << level) == 0 && sprite.y % (2 << level) == 0)
        ++level;
    const AtlasImage& image = levels[static_cast<std::size_t>(level)];
    const int x = sprite.x >> level, y = sprite.y >> level;
    // The far edges round up so that a half-covered last texel is kept: x 8 and width 13 at level
    // 1 end at (8 + 13 + 1) >> 1 = 11, a width of 7 from x 4.
    const int right = std::min(image.width, (sprite.x + sprite.width + (1 << level) - 1) >> level);
    const int bottom = std::min(image.height, (sprite.y + sprite.height + (1 << level) - 1) >> level);
    return {&image, x, y, right - x, bottom - y};
}

}  // namespace quorvane::engine::render
