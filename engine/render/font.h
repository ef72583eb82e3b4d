#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quorvane::engine::render {

// The coverage of one glyph at one pixel size, placed from the pen on the
// baseline.
struct Glyph {
    int width = 0, height = 0;
    int left = 0, top = 0;  // offset of the mask's top-left from the pen
    std::uint64_t key = 0;  // the character and the size, one for each glyph the font has drawn
    std::vector<std::uint8_t> mask;
};

// The shipped font (OpenType, read with stb_truetype). Sizes are em sizes in
// whatever unit the caller uses: layout units to lay out, pixels to draw.
class Font {
public:
    static std::variant<std::unique_ptr<Font>, std::string> load(const std::filesystem::path& file);
    // The font in bytes; name goes into the message of a font that is damaged.
    static std::variant<std::unique_ptr<Font>, std::string> fromBytes(std::vector<unsigned char> bytes,
                                                                      const std::string& name);
    // Em sizes beyond this draw nothing: no text is that large, and a glyph
    // there would not fit the rasteriser's integers.
    static constexpr float kMaxPixelSize = 2048;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool hasGlyph(char32_t codepoint) const;
    float advance(char32_t codepoint, float size) const;
    // A glyph drawn at a pixel size; kept until trimCache finds the cache full.
    const Glyph& glyph(char32_t codepoint, float pixelSize);
    // Empties a full cache. Called between frames, so that the glyphs a
    // frame's draw list points at stay while it is drawn.
    void trimCache();

private:
    Font();
    // The glyph of a character, 0 (the missing glyph) when it has none.
    int glyphIndex(char32_t codepoint) const;
    struct Info;
    int glyphCount_ = 0;
    std::vector<unsigned char> data_;
    std::unique_ptr<Info> info_;
    std::unordered_map<std::uint64_t, Glyph> cache_;
};

// Nothing when the bytes are a font whose tables lie inside them (as far as
// the rasteriser reads them unchecked); otherwise what is wrong.
std::optional<std::string> fontProblem(const unsigned char* data, std::size_t size);

// One line of laid-out text: characters [begin, end) of the decoded text.
struct TextLine {
    std::size_t begin = 0, end = 0;
    float width = 0;
};

// Decodes UTF-8 (a broken sequence becomes U+FFFD) into out.
void decodeUtf8(std::string_view text, std::u32string& out);

// Breaks text into lines no wider than maxWidth (0: no limit) at font size
// size: at line breaks, at spaces, and between CJK characters, never before
// a closing mark such as 。 or 、 nor before a small kana such as ょ. A word
// longer than a line runs over it, unless it is wide (CJK) text, which is
// cut where the line ends.
void layoutLines(const Font& font, std::u32string_view text, float size, float maxWidth,
                 std::vector<TextLine>& lines);

// Distance between baselines, and from a line's top to its baseline, for a size.
constexpr float kLineSpacing = 1.3f;
constexpr float kBaselineFromTop = 0.65f + 0.37f;  // half a line plus half an ideograph

}  // namespace quorvane::engine::render
