// Fuzz target: the PNG reader. Whatever the bytes, decodePng refuses them
// with a message naming the picture or gives a picture whose pixels are all
// there.

#include "engine/render/png.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane::engine::render;
    const auto decoded = decodePng(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.png");
    if (const auto* error = std::get_if<ImageError>(&decoded)) {
        if (error->message.rfind("fuzz.png: ", 0) != 0) std::abort();
        return 0;
    }
    const Image& image = std::get<Image>(decoded);
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        std::abort();
    return 0;
}
