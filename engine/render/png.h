#pragma once

#include "engine/render/framebuffer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane::engine::render {

// Writes the image as a PNG file, whole or not at all: it goes to a
// temporary file first and is renamed over the target, which must be a new
// file or a regular one (never a device, a FIFO, a folder or a link).
bool writePng(const Image& image, const std::filesystem::path& path);

struct ImageError {
    std::string message;  // names the file
};

// Pictures larger than these are refused before they are decoded.
constexpr std::size_t kMaxPngBytes = std::size_t{64} << 20;
constexpr int kMaxPngSide = 16384;
constexpr std::int64_t kMaxPngPixels = std::int64_t{1} << 26;

// Reads a PNG file: a regular file of at most kMaxPngBytes.
std::variant<Image, ImageError> readPng(const std::filesystem::path& path);
// Decodes PNG bytes; name goes into the message.
std::variant<Image, ImageError> decodePng(std::string_view bytes, const std::string& name);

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
