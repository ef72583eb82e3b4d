#pragma once

#include "engine/render/framebuffer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvane::engine::render {

// Writes the image as a PNG file, whole or not at all: it goes to a
// temporary file first and is renamed over the target.
bool writePng(const Image& image, const std::filesystem::path& path);

struct ImageError {
    std::string message;  // names the file
};

std::variant<Image, ImageError> readPng(const std::filesystem::path& path);

// A picture of palette indices, one byte a pixel, as an 8-bit palette PNG
// stores it: a quarter of the memory of its colours.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;           // rows from the top
    std::array<std::uint8_t, 256 * 4> palette{};  // red, green, blue, alpha; unused entries clear
};

// An 8-bit palette PNG (not interlaced) as its indices; any other PNG as its colours.
std::variant<IndexedImage, Image, ImageError> readPngKeepingPalette(const std::filesystem::path& path);

// The width and height a PNG file declares, read from its header alone.
struct ImageSize {
    int width = 0, height = 0;
};
std::variant<ImageSize, ImageError> readPngSize(const std::filesystem::path& path);

}  // namespace quorvane::engine::render
