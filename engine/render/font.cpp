#include "engine/render/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace quorvane::engine::render {

struct Font::Info {
    stbtt_fontinfo font{};
};

namespace {

// Glyphs kept before the cache starts again; text that zooms makes new sizes.
constexpr std::size_t kCacheLimit = 4096;

bool isWide(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0x3000 && c <= 0x303F);
}

// Marks that may not begin a line, and the small kana and repeat marks,
// which belong to the sound or word before them.
bool isClosing(char32_t c) {
    constexpr std::u32string_view kClosing =
        U"、。，．？！）」』】〕〉》ー…・：；!?),.:;ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ々ゝゞヽヾ";
    return kClosing.find(c) != std::u32string_view::npos;
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\u3000' || c == U'\t'; }

}  // namespace

Font::Font() : info_(std::make_unique<Info>()) {}
Font::~Font() = default;

std::variant<std::unique_ptr<Font>, std::string> Font::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot be read";
    std::unique_ptr<Font> font(new Font());
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0) return file.string() + ": is empty";
    font->data_.resize(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(font->data_.data()), size)) return file.string() + ": cannot be read";
    const int offset = stbtt_GetFontOffsetForIndex(font->data_.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&font->info_->font, font->data_.data(), offset))
        return file.string() + ": not a font stb_truetype can read";
    return font;
}

bool Font::hasGlyph(char32_t codepoint) const {
    return stbtt_FindGlyphIndex(&info_->font, static_cast<int>(codepoint)) != 0;
}

float Font::advance(char32_t codepoint, float size) const {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info_->font, static_cast<int>(codepoint), &advance, &bearing);
    return static_cast<float>(advance) * stbtt_ScaleForMappingEmToPixels(&info_->font, size);
}

const Glyph& Font::glyph(char32_t codepoint, float pixelSize) {
    const auto quarters = static_cast<std::uint64_t>(std::lround(pixelSize * 4));
    const std::uint64_t key = (quarters << 32) | codepoint;
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    Glyph& glyph = cache_[key];
    glyph.key = key;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info_->font, static_cast<float>(quarters) / 4);
    const int index = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(codepoint));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info_->font, index, scale, scale, &x0, &y0, &x1, &y1);
    glyph.width = std::max(0, x1 - x0);
    glyph.height = std::max(0, y1 - y0);
    glyph.left = x0;
    glyph.top = y0;
    glyph.mask.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height), 0);
    if (!glyph.mask.empty())
        stbtt_MakeGlyphBitmap(&info_->font, glyph.mask.data(), glyph.width, glyph.height, glyph.width, scale, scale,
                              index);
    return glyph;
}

void Font::trimCache() {
    if (cache_.size() >= kCacheLimit) cache_.clear();
}

void decodeUtf8(std::string_view text, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t codepoint = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            codepoint = (codepoint << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(codepoint);
        i += static_cast<std::size_t>(length);
    }
}

void layoutLines(const Font& font, std::u32string_view text, float size, float maxWidth,
                 std::vector<TextLine>& lines) {
    lines.clear();
    const auto widthOf = [&](std::size_t begin, std::size_t end) {
        while (end > begin && isSpace(text[end - 1])) --end;  // trailing spaces take no room
        float width = 0;
        for (std::size_t i = begin; i < end; ++i) width += font.advance(text[i], size);
        return width;
    };
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t breakAt = std::u32string_view::npos;  // last place the line may end
        float width = 0;
        std::size_t i = lineStart;
        bool forced = false;
        for (; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == U'\n') {
                forced = true;
                break;
            }
            if (i > lineStart && !isClosing(c) &&
                (isSpace(text[i - 1]) || isWide(c) || isWide(text[i - 1])) && !isSpace(c))
                breakAt = i;
            width += font.advance(c, size);
            if (maxWidth > 0 && width > maxWidth && !isSpace(c) && i > lineStart) {
                // A word of its own on the line stays whole and runs over;
                // wide text is cut anywhere.
                if (breakAt == std::u32string_view::npos || breakAt <= lineStart) {
                    if (!isWide(c)) continue;
                    breakAt = i;
                }
                break;
            }
        }
        if (forced || i >= text.size()) {
            lines.push_back({lineStart, i, widthOf(lineStart, i)});
            if (!forced) break;
            lineStart = i + 1;
            continue;
        }
        lines.push_back({lineStart, breakAt, widthOf(lineStart, breakAt)});
        lineStart = breakAt;
        while (lineStart < text.size() && isSpace(text[lineStart])) ++lineStart;
    }
}

}  // namespace quorvane::engine::render
