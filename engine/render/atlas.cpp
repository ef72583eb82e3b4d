#include "engine/render/atlas.h"

#include "engine/render/png.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace quorvane::engine::render {
namespace {

void premultiply(Image& image) {
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const unsigned alpha = image.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            image.pixels[i + c] = static_cast<std::uint8_t>((image.pixels[i + c] * alpha + 127) / 255);
    }
}

// Each pixel the mean of the two by two beneath it; an odd last row or
// column averages with clear pixels, as the page is clear beyond its edge.
Image halve(const Image& from) {
    Image to;
    to.resize((from.width + 1) / 2, (from.height + 1) / 2);
    for (int y = 0; y < to.height; ++y) {
        std::uint8_t* out = to.row(y);
        const std::uint8_t* top = from.row(2 * y);
        const std::uint8_t* bottom = 2 * y + 1 < from.height ? from.row(2 * y + 1) : nullptr;
        for (int x = 0; x < to.width; ++x) {
            const bool right = 2 * x + 1 < from.width;
            for (std::size_t c = 0; c < 4; ++c) {
                const std::size_t left = static_cast<std::size_t>(2 * x) * 4 + c, next = left + 4;
                unsigned sum = top[left] + (right ? top[next] : 0u);
                if (bottom) sum += bottom[left] + (right ? bottom[next] : 0u);
                out[static_cast<std::size_t>(x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return to;
}

}  // namespace

struct AtlasReader {
    static std::variant<Atlas, AtlasProblem> read(const std::filesystem::path& indexFile, std::vector<std::string>* skipped) {
        const std::string where = "atlas " + indexFile.string();
        std::ifstream in(indexFile);
        if (!in) return AtlasProblem{where + ": cannot be read"};
        Atlas atlas;
        try {
            const nlohmann::json index = nlohmann::json::parse(in);
            if (index.contains("scale")) {
                atlas.scale_ = index.at("scale").get<float>();
                if (!(atlas.scale_ > 0)) return AtlasProblem{where + ": \"scale\" must be a positive number"};
            }
            std::vector<std::string> pageFiles;
            if (index.contains("pages")) pageFiles = index.at("pages").get<std::vector<std::string>>();
            else pageFiles.push_back(index.at("image").get<std::string>());
            if (pageFiles.empty()) return AtlasProblem{where + ": \"pages\" is empty"};
            for (const std::string& name : pageFiles) {
                Atlas::Page page;
                page.file = indexFile.parent_path() / name;
                auto size = readPngSize(page.file);
                if (auto* error = std::get_if<ImageError>(&size)) return AtlasProblem{where + ": " + error->message};
                page.width = std::get<ImageSize>(size).width;
                page.height = std::get<ImageSize>(size).height;
                atlas.pages_.push_back(std::move(page));
            }
            for (const auto& entry : index.at("sprites").items()) {
                const auto values = entry.value().get<std::vector<int>>();
                if (values.size() != 4 && values.size() != 5)
                    return AtlasProblem{where + ": sprite " + entry.key() + " must be [x, y, width, height, page]"};
                const Atlas::Sprite sprite{values[0], values[1], values[2], values[3], values.size() == 5 ? values[4] : 0};
                const bool onPage = sprite.page >= 0 && sprite.page < static_cast<int>(atlas.pages_.size());
                const Atlas::Page* page = onPage ? &atlas.pages_[static_cast<std::size_t>(sprite.page)] : nullptr;
                if (!page || sprite.x < 0 || sprite.y < 0 || sprite.width <= 0 || sprite.height <= 0 ||
                    sprite.x + sprite.width > page->width || sprite.y + sprite.height > page->height) {
                    if (skipped) skipped->push_back(entry.key());
                    continue;
                }
                atlas.sprites_[entry.key()] = sprite;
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

const std::vector<Image>* Atlas::levels(int index, std::string* problem) {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    Page& page = pages_[static_cast<std::size_t>(index)];
    if (page.levels.empty() && !page.problem) {
        auto decoded = readPng(page.file);
        if (auto* error = std::get_if<ImageError>(&decoded)) {
            page.problem = error->message;
        } else if (std::get<Image>(decoded).width != page.width || std::get<Image>(decoded).height != page.height) {
            page.problem = page.file.string() + ": changed size since its atlas was read";
        } else {
            page.levels.push_back(std::move(std::get<Image>(decoded)));
            premultiply(page.levels.front());
            while (static_cast<int>(page.levels.size()) < kLevels) page.levels.push_back(halve(page.levels.back()));
        }
    }
    if (page.problem) {
        if (problem) *problem = *page.problem;
        return nullptr;
    }
    return &page.levels;
}

SpriteLevel spriteLevel(const std::vector<Image>& levels, const Atlas::Sprite& sprite, float pixelsAcross,
                        float pixelsDown) {
    // Texels per pixel along the axis drawn less small, so that no axis blurs.
    const float shrink = std::min(static_cast<float>(sprite.width) / std::max(pixelsAcross, 1e-3f),
                                  static_cast<float>(sprite.height) / std::max(pixelsDown, 1e-3f));
    int level = 0;
    while (level + 1 < static_cast<int>(levels.size()) && shrink >= static_cast<float>(2 << level) &&
           sprite.x % (2 << level) == 0 && sprite.y % (2 << level) == 0)
        ++level;
    const Image& image = levels[static_cast<std::size_t>(level)];
    const int x = sprite.x >> level, y = sprite.y >> level;
    const int right = std::min(image.width, (sprite.x + sprite.width + (1 << level) - 1) >> level);
    const int bottom = std::min(image.height, (sprite.y + sprite.height + (1 << level) - 1) >> level);
    return {&image, x, y, right - x, bottom - y};
}

}  // namespace quorvane::engine::render
