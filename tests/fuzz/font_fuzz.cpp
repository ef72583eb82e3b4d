// Fuzz target: the font reader. Whatever the bytes, Font::fromBytes refuses
// them with a message naming the font or gives a font whose glyphs, metrics
// and line breaks can all be asked for.

#include "engine/render/font.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane::engine::render;
    auto loaded = Font::fromBytes(std::vector<unsigned char>(data, data + size), "fuzz.otf");
    if (auto* error = std::get_if<std::string>(&loaded)) {
        if (error->rfind("fuzz.otf: ", 0) != 0) std::abort();
        return 0;
    }
    Font& font = *std::get<std::unique_ptr<Font>>(loaded);
    const std::u32string text = U"Ag \u3042\u3002\uAC00\uFFFD\U0001F600";
    for (const char32_t c : text) {
        (void)font.hasGlyph(c);
        (void)font.advance(c, 32);
        (void)font.glyph(c, 24);
    }
    std::vector<TextLine> lines;
    layoutLines(font, text, 32, 60, lines);
    return 0;
}
