#include "engine/render/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace quorvane::engine::render {

namespace {

// No picture the game draws is larger; a file that says so is damaged.
constexpr std::uint32_t kLargestSide = 8192;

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

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// The indices of an 8-bit palette PNG that is not interlaced; nothing for
// any other kind, which stb reads as colours instead.
std::optional<IndexedImage> decodeIndexed(const std::string& bytes) {
    static constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.data())) return std::nullopt;
    IndexedImage image;
    std::string compressed;
    bool header = false;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = bigEndian(bytes, at);
        if (length > bytes.size() - at - 12) return std::nullopt;
        const std::string_view type(bytes.data() + at + 4, 4);
        const std::size_t data = at + 8;
        if (type == "IHDR") {
            if (length != 13) return std::nullopt;
            const std::uint32_t width = bigEndian(bytes, data), height = bigEndian(bytes, data + 4);
            // 8 bits, palette colour, the standard compression and filters, not interlaced.
            if (bytes.compare(data + 8, 5, std::string("\x08\x03\x00\x00\x00", 5)) != 0) return std::nullopt;
            if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return std::nullopt;
            image.width = static_cast<int>(width);
            image.height = static_cast<int>(height);
            header = true;
        } else if (type == "PLTE") {
            if (length % 3 != 0 || length > 256 * 3) return std::nullopt;
            for (std::size_t i = 0; i < length / 3; ++i) {
                for (std::size_t c = 0; c < 3; ++c) image.palette[i * 4 + c] = static_cast<std::uint8_t>(bytes[data + i * 3 + c]);
                image.palette[i * 4 + 3] = 255;
            }
        } else if (type == "tRNS") {
            if (length > 256) return std::nullopt;
            for (std::size_t i = 0; i < length; ++i) image.palette[i * 4 + 3] = static_cast<std::uint8_t>(bytes[data + i]);
        } else if (type == "IDAT") {
            compressed.append(bytes, data, length);
        } else if (type == "IEND") {
            break;
        }
        at = data + length + 4;  // past the chunk's checksum
    }
    if (!header || compressed.empty()) return std::nullopt;
    const auto width = static_cast<std::size_t>(image.width), height = static_cast<std::size_t>(image.height);
    std::vector<char> raw(height * (width + 1));
    if (stbi_zlib_decode_buffer(raw.data(), static_cast<int>(raw.size()), compressed.data(),
                                static_cast<int>(compressed.size())) != static_cast<int>(raw.size()))
        return std::nullopt;
    // Each row is its filter's number and the differences it left (one byte a pixel).
    image.indices.resize(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const unsigned char*>(raw.data()) + y * (width + 1);
        std::uint8_t* out = image.indices.data() + y * width;
        const std::uint8_t* above = y > 0 ? out - width : nullptr;
        for (std::size_t x = 0; x < width; ++x) {
            const int left = x > 0 ? out[x - 1] : 0, up = above ? above[x] : 0, corner = x > 0 && above ? above[x - 1] : 0;
            int predicted = 0;
            switch (in[0]) {
            case 0: break;
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            case 3: predicted = (left + up) / 2; break;
            case 4: {
                const int estimate = left + up - corner;
                const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toCorner = std::abs(estimate - corner);
                predicted = toLeft <= toUp && toLeft <= toCorner ? left : toUp <= toCorner ? up : corner;
                break;
            }
            default: return std::nullopt;
            }
            out[x] = static_cast<std::uint8_t>(in[1 + x] + predicted);
        }
    }
    return image;
}

std::variant<Image, ImageError> decodeColours(const std::string& bytes, const std::filesystem::path& path) {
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

}  // namespace

std::variant<Image, ImageError> readPng(const std::filesystem::path& path) {
    const auto bytes = readFile(path);
    if (!bytes) return ImageError{path.string() + ": cannot be read"};
    return decodeColours(*bytes, path);
}

std::variant<IndexedImage, Image, ImageError> readPngKeepingPalette(const std::filesystem::path& path) {
    const auto bytes = readFile(path);
    if (!bytes) return ImageError{path.string() + ": cannot be read"};
    if (auto indexed = decodeIndexed(*bytes)) return std::move(*indexed);
    auto colours = decodeColours(*bytes, path);
    if (auto* error = std::get_if<ImageError>(&colours)) return *error;
    return std::move(std::get<Image>(colours));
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
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide)
        return ImageError{path.string() + ": a PNG picture of " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels is not drawn"};
    return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace quorvane::engine::render
