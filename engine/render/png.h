#pragma once

#include "engine/render/framebuffer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quorvane::engine::render {

// Writes the image as a PNG file, whole or not at all: it goes to a
// temporary file first and is renamed over the target.
bool writePng(const Image& image, const std::filesystem::path& path);

struct ImageError {
    std::string message;  // names the file
};

std::variant<Image, ImageError> readPng(const std::filesystem::path& path);

// The width and height a PNG file declares, read from its header alone.
struct ImageSize {
    int width = 0, height = 0;
};
std::variant<ImageSize, ImageError> readPngSize(const std::filesystem::path& path);

}  // namespace quorvane::engine::render
