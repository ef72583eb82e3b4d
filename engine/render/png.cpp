#include "engine/render/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace quorvane::engine::render {

namespace {

void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

bool writePng(const Image& image, const std::filesystem::path& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    std::string bytes;
    if (!stbi_write_png_to_func(appendBytes, &bytes, image.width, image.height, 4, image.pixels.data(),
                                image.width * 4))
        return false;
    std::filesystem::path temporary = path;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::error_code error;
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

std::variant<Image, ImageError> readPng(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ImageError{path.string() + ": cannot be read"};
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    int width = 0, height = 0, channels = 0;
    unsigned char* decoded =
        stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                              &width, &height, &channels, 4);
    if (!decoded) return ImageError{path.string() + ": not a PNG picture (" + stbi_failure_reason() + ")"};
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(decoded, decoded + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(decoded);
    return image;
}

std::variant<ImageSize, ImageError> readPngSize(const std::filesystem::path& path) {
    // The signature, then the first chunk, IHDR: its length and type, then
    // the width and height as big-endian 32-bit numbers.
    std::ifstream in(path, std::ios::binary);
    if (!in) return ImageError{path.string() + ": cannot be read"};
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || !std::equal(kSignature, kSignature + 8, header) || !std::equal(header + 12, header + 16, "IHDR"))
        return ImageError{path.string() + ": not a PNG picture"};
    const auto number = [&](int at) {
        return (static_cast<std::uint32_t>(header[at]) << 24) | (static_cast<std::uint32_t>(header[at + 1]) << 16) |
               (static_cast<std::uint32_t>(header[at + 2]) << 8) | header[at + 3];
    };
    const std::uint32_t width = number(16), height = number(20);
    if (width == 0 || height == 0 || width > 1u << 15 || height > 1u << 15)
        return ImageError{path.string() + ": a PNG picture of " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels is not drawn"};
    return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace quorvane::engine::render
