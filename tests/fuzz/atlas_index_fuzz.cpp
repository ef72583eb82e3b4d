// Fuzz target: the atlas index. Whatever the JSON, the picture's path is
// refused or stays inside the atlas's folder, and every sprite box taken lies
// inside the picture, its sums within int.

#include "engine/render/atlas_index.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kPictureWidth = 512, kPictureHeight = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane::engine::render;
    const nlohmann::json index = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!index.is_object()) return 0;
    if (index.contains("image")) {
        const auto file = atlasImageFile(QUORVANE_FUZZ_ATLAS_INDEX, index.at("image"));
        if (const auto* path = std::get_if<std::filesystem::path>(&file)) {
            const std::string folder = std::filesystem::path(QUORVANE_FUZZ_ATLAS_INDEX).parent_path().string();
            if (std::filesystem::weakly_canonical(*path).string().rfind(folder, 0) != 0) std::abort();
        }
    }
    if (!index.contains("sprites") || !index.at("sprites").is_object()) return 0;
    for (const auto& sprite : index.at("sprites").items()) {
        const auto box = readSpriteBox(sprite.value(), kPictureWidth, kPictureHeight);
        if (const auto* taken = std::get_if<std::array<int, 4>>(&box)) {
            const auto [x, y, width, height] = *taken;
            if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > kPictureWidth - width || y > kPictureHeight - height)
                std::abort();
        }
    }
    return 0;
}
