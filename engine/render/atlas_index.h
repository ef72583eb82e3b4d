#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <string>
#include <variant>

namespace quorvane::engine::render {

// The checks of what an atlas index names, before any of it is used.

// The picture an atlas index names ("image"): a relative path that, links
// followed, stays inside the index's folder and is there. The path, or why not.
std::variant<std::filesystem::path, std::string> atlasImageFile(const std::filesystem::path& indexFile,
                                                                const nlohmann::json& image);

// A sprite's box [x, y, width, height]: four whole numbers, the size above
// zero, lying inside a picture of pictureWidth by pictureHeight. The box, or
// why not.
std::variant<std::array<int, 4>, std::string> readSpriteBox(const nlohmann::json& value, int pictureWidth,
                                                            int pictureHeight);

}  // namespace quorvane::engine::render
