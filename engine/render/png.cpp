#include "engine/render/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include "engine/content_file.h"

#include <cerrno>
#include <cmath>
#include <cstdint>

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

}  // namespace quorvane::engine::render
