/*
 * Checks the shipped font, line breaking and UTF-8 decoding without drawing a scene. Text is
 * decoded to code points first, and layoutLines then returns lines as begin and end positions in
 * that decoded string. The wrapping tests use size 100, where a wide character advances 100, so a
 * box of width 500 holds five of them.
 */
#include "engine/render/font.h"
#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::engine::render {
namespace {

const std::filesystem::path kFont = std::filesystem::path(QUORVANE_CONTENT_DIR) / "fonts" / "QuorvaneSans.otf";

// Returns null once the failure is recorded, so a test must assert on the result before using it.
std::unique_ptr<Font> loadFont() {
    auto loaded = Font::load(kFont);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        ADD_FAILURE() << *error;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<Font>>(loaded));
}

// The lines a text breaks into, as texts.
std::vector<std::u32string> lines(const Font& font, const std::string& text, float width) {
    std::u32string decoded;
    decodeUtf8(text, decoded);
    std::vector<TextLine> laid;
    layoutLines(font, decoded, 100, width, laid);
    std::vector<std::u32string> out;
    for (const TextLine& line : laid) {
        // Trailing spaces are trimmed so that the expected texts needn't say where the space at a
        // break belongs.
        std::u32string part = decoded.substr(line.begin, line.end - line.begin);
        while (!part.empty() && part.back() == U' ') part.pop_back();
        out.push_back(part);
        // A line may exceed the box only if it is a single character or has no space to break at.
        EXPECT_TRUE(line.width <= width + 1e-3f || line.end - line.begin == 1 || part.find(U' ') == std::u32string::npos)
            << "a line of several words is wider than the box";
    }
    return out;
}

TEST(TextTest, TextTheShippedFontReadsAndDrawsEachLanguage) {
    const auto font = loadFont();
    ASSERT_TRUE(font);
    for (const char32_t c : {U'A', U'z', U'?', U'あ', U'ゲ', U'消', U'한', U'클'})
        EXPECT_TRUE(font->hasGlyph(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    const Glyph& glyph = font->glyph(U'あ', 40);
    int inked = 0;
    for (const std::uint8_t coverage : glyph.mask) inked += coverage > 128;
    EXPECT_GT(inked, 40) << "a CJK glyph is drawn with ink";
    EXPECT_NEAR(font->advance(U'あ', 100), 100, 1) << "an ideograph is one em wide";
}

TEST(TextTest, TextWrapsAtSpacesBetweenWideCharactersAndKeepsMarksOnTheirLine) {
    const auto font = loadFont();
    ASSERT_TRUE(font);
    const float word = font->advance(U'W', 100);
    const auto latin = lines(*font, "WW WW WW", word * 5.5f);
    EXPECT_EQ(latin, (std::vector<std::u32string>{U"WW WW", U"WW"})) << "Latin breaks at spaces";

    const auto wide = lines(*font, "あいうえお。かき", 500);
    // Five characters fit, but 。 would then start the second line, so お moves down with it.
    EXPECT_EQ(wide, (std::vector<std::u32string>{U"あいうえ", U"お。かき"}))
        << "wide text breaks between characters, and 。 never starts a line";
    const auto smallKana = lines(*font, "あいうえしょう", 550);
    EXPECT_EQ(smallKana, (std::vector<std::u32string>{U"あいうえ", U"しょう"}))
        << "a small kana stays with the kana it follows";

    const auto forced = lines(*font, "one\ntwo", 0);
    EXPECT_EQ(forced, (std::vector<std::u32string>{U"one", U"two"})) << "a line break always breaks";

    const auto longWord = lines(*font, "Menu", word);
    EXPECT_EQ(longWord, (std::vector<std::u32string>{U"Menu"})) << "a Latin word is not cut";
}

TEST(TextTest, TextBrokenUtf8BecomesReplacementCharacters) {
    std::u32string decoded;
    // The literal is split because \xffb would read as one escape. The stray byte and both bytes
    // of the unfinished sequence each become one replacement character.
    decodeUtf8(std::string("a\xff" "b\xe3\x81", 5), decoded);
    EXPECT_EQ(decoded, (std::u32string{U'a', U'\uFFFD', U'b', U'\uFFFD', U'\uFFFD'}));
}

}  // namespace
}  // namespace quorvane::engine::render
