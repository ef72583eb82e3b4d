#include "engine/render/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include "engine/content_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::engine::render {

namespace {

// Whether every chunk after the signature lies inside the bytes: the decoder
// makes room for what a chunk's length says before it reads the chunk.
bool chunksInside(std::string_view bytes) {
    if (bytes.size() < 8) return false;
    std::size_t at = 8;
    while (at < bytes.size()) {
        if (bytes.size() - at < 12) return false;
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
        const std::size_t length = (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
        if (length > bytes.size() - at - 12) return false;
        const bool end = bytes.substr(at + 4, 4) == "IEND";
        at += 12 + length;
        if (end) return true;
    }
    return false;
}

// No picture the game draws is larger; a file that says so is damaged.
constexpr std::uint32_t kLargestSide = 8192;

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

void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

bool writePng(const Image& image, const std::filesystem::path& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    // Only a new file or a regular one is replaced: never a device, a FIFO,
    // a folder or a link.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 ? !S_ISREG(info.st_mode) : errno != ENOENT) return false;
    std::string bytes;
    if (!stbi_write_png_to_func(appendBytes, &bytes, image.width, image.height, 4, image.pixels.data(),
                                image.width * 4))
        return false;
    std::filesystem::path temporary = path;
    temporary += ".part";
    // A part left over, or anything planted there, goes; unlink takes a link
    // away, never what it points at.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        written = wrote > 0;
        if (written) done += static_cast<std::size_t>(wrote);
    }
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::variant<Image, ImageError> readPng(const std::filesystem::path& path) {
    std::string bytes;
    if (auto error = readRegularFile(path, kMaxPngBytes, bytes)) return ImageError{*error};
    return decodePng(bytes, path.string());
}

std::variant<Image, ImageError> decodePng(std::string_view bytes, const std::string& name) {
    if (bytes.size() > kMaxPngBytes) return ImageError{name + ": larger than a picture may be"};
    // Only PNG: the decoder reads other formats too, which no art here is in.
    if (bytes.substr(0, 8) != "\x89PNG\r\n\x1a\n") return ImageError{name + ": not a PNG picture"};
    if (!chunksInside(bytes))
        return ImageError{name + ": not a whole PNG picture (a chunk runs past its end; cut off?)"};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &channels))
        return ImageError{name + ": not a PNG picture (" + stbi_failure_reason() + ")"};
    // The header's size is checked before the pixels are made room for.
    if (width <= 0 || height <= 0 || width > kMaxPngSide || height > kMaxPngSide ||
        static_cast<std::int64_t>(width) * height > kMaxPngPixels)
        return ImageError{name + ": a picture of " + std::to_string(width) + " by " + std::to_string(height) +
                          " pixels, more than a picture may have"};
    unsigned char* decoded = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
    if (!decoded) return ImageError{name + ": not a PNG picture (" + stbi_failure_reason() + ")"};
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(decoded, decoded + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(decoded);
    return image;
}

std::variant<IndexedImage, Image, ImageError> readPngKeepingPalette(const std::filesystem::path& path) {
    std::string bytes;
    if (auto error = readRegularFile(path, kMaxPngBytes, bytes)) return ImageError{*error};
    if (!chunksInside(bytes))
        return ImageError{path.string() + ": not a whole PNG picture (a chunk runs past its end; cut off?)"};
    if (auto indexed = decodeIndexed(bytes)) return std::move(*indexed);
    auto colours = decodePng(bytes, path.string());
    if (auto* error = std::get_if<ImageError>(&colours)) return *error;
    return std::move(std::get<Image>(colours));
}

std::variant<ImageSize, ImageError> readPngSize(const std::filesystem::path& path) {
    // The signature, then the first chunk, IHDR: its length and type, then
    // the width and height as big-endian 32-bit numbers. Read as any
    // picture is, so that no FIFO or device can hold the game up here.
    std::string bytes;
    if (auto error = readRegularFile(path, kMaxPngBytes, bytes)) return ImageError{*error};
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return ImageError{path.string() + ": not a PNG picture"};
    const std::uint32_t width = bigEndian(bytes, 16), height = bigEndian(bytes, 20);
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide)
        return ImageError{path.string() + ": a PNG picture of " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels is not drawn"};
    return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace quorvane::engine::render
