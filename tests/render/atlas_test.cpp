#include "engine/render/atlas.h"
#include "engine/render/png.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace quorvane::engine::render {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(QUORVANE_CONTENT_DIR);
const fs::path kAtlas = kContent / "art" / "atlas.json";
const char* const kScenes[] = {"QuorvaneTitleScene.json", "QuorvaneGameScene.json"};

// A picture named like a sprite (a lower-case word in camel case, as every
// atlas name is) but missing from the atlas is a misspelt sprite: it would be
// drawn as its name. Texts meant as pictures are glyphs, numbers or codes.
bool looksLikeSpriteName(const std::string& name) {
    if (name.size() < 3 || !std::islower(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

SceneDefinition loadScene(const char* scene) {
    auto loaded = loadSceneFile(kContent / scene);
    if (auto* error = std::get_if<LoadError>(&loaded)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::move(std::get<SceneDefinition>(loaded));
}

// Every sprite of the atlas lies inside its page and paints something, so
// the index and the pages were written together by the atlas tool.
TEST(AtlasTest, AtlasSpritesLieInsideTheirPagesAndAreNotEmpty) {
    std::vector<std::string> skipped;
    auto read = readAtlas(kAtlas, &skipped);
    ASSERT_TRUE(std::holds_alternative<Atlas>(read)) << std::get<AtlasProblem>(read).message;
    Atlas& atlas = std::get<Atlas>(read);
    for (const std::string& name : skipped) ADD_FAILURE() << "sprite " << name << " lies outside its page; rerun tools/make_atlas.py";
    ASSERT_FALSE(atlas.sprites().empty());
    for (const auto& [name, sprite] : atlas.sprites()) {
        std::string problem;
        const std::vector<AtlasImage>* levels = atlas.levels(sprite.page, &problem);
        ASSERT_TRUE(levels) << problem;
        const AtlasImage& page = levels->front();
        int painted = 0;
        for (int row = sprite.y; row < sprite.y + sprite.height; ++row)
            for (int column = sprite.x; column < sprite.x + sprite.width; ++column)
                painted += page.texel(column, row)[3] > 0 ? 1 : 0;
        EXPECT_GT(painted, sprite.width * sprite.height / 20) << "sprite " << name << " is (nearly) empty";
    }
}

// Both scenes use the atlas, their sprite looks exist (the loader refuses a
// missing one), and no picture falls back to text by a misspelling.
TEST(AtlasTest, AtlasHasEverySpriteTheScenesName) {
    for (const char* scene : kScenes) {
        const SceneDefinition definition = loadScene(scene);
        EXPECT_EQ(definition.atlas, kAtlas) << scene << " should draw from the game's atlas";
        int sprites = 0;
        for (const ObjectDefinition& object : definition.objects) {
            if (object.look && !object.look->sprite.empty()) ++sprites;
            for (const Look& look : object.pictureLooks) {
                if (!look.sprite.empty()) ++sprites;
                EXPECT_FALSE(looksLikeSpriteName(look.label))
                    << scene << ": " << object.name << " shows picture \"" << look.label
                    << "\", which the atlas lacks; it would be drawn as text";
            }
        }
        EXPECT_GT(sprites, 0) << scene << " draws no sprite at all";
    }
}

// The largest scale an object's own animation clips give it (1 when none grows it).
float largestClipScale(const ObjectDefinition& object) {
    float largest = 1;
    if (!object.animator) return largest;
    for (const Clip& clip : object.animator->clips)
        for (const Keyframe& key : clip.keys)
            if (key.scale) largest = std::max({largest, std::abs(key.scale->x), std::abs(key.scale->y)});
    return largest;
}

// On a phone's or a small tablet's screen no sprite is drawn larger than its
// pixels: each object that shows a sprite, at its size as the scene lays it
// out on that screen, grown by its own and its parents' clips, covers no more
// screen pixels than the sprite has. The index's scale says how many pixels a
// unit the sprites were drawn for, and covers these screens.
TEST(AtlasTest, AtlasSpritesAreNeverDrawnLargerThanTheirPixelsOnAPhoneOrTablet) {
    struct Screen {
        const char* what;
        int width, height;
    };
    const Screen kScreens[] = {{"a 360 x 800 CSS px phone at DPR 3", 1080, 2400},
                               {"the snapshots' 1080 x 2340", 1080, 2340},
                               {"a 768 x 1024 CSS px tablet at DPR 2", 1536, 2048}};
    auto read = readAtlas(kAtlas, nullptr);
    ASSERT_TRUE(std::holds_alternative<Atlas>(read)) << std::get<AtlasProblem>(read).message;
    const Atlas& atlas = std::get<Atlas>(read);
    Tracer tracer;
    for (const char* sceneFile : kScenes) {
        Scene scene(loadScene(sceneFile), tracer, Report{});
        const auto& objects = scene.definition().objects;
        std::vector<float> grown(objects.size(), 1);
        for (std::size_t i = 0; i < objects.size(); ++i)
            grown[i] = (objects[i].parent < 0 ? 1 : grown[static_cast<std::size_t>(objects[i].parent)]) *
                       largestClipScale(objects[i]);
        for (const Screen& screen : kScreens) {
            SCOPED_TRACE(std::string(sceneFile) + " on " + screen.what);
            scene.setScreen(screen.width, screen.height);
            const Viewport view = fitLayout(scene.canvasSize(), screen.width, screen.height);
            EXPECT_GE(atlas.scale() * 1.001f, std::max(view.scaleX, view.scaleY))
                << "the atlas was drawn for " << atlas.scale() << " pixels a unit";
            for (const auto& node : scene.nodes()) {
                const ObjectDefinition& object = node->definition();
                std::vector<const std::string*> names;
                if (object.look && !object.look->sprite.empty()) names.push_back(&object.look->sprite);
                for (const Look& look : object.pictureLooks)
                    if (!look.sprite.empty()) names.push_back(&look.sprite);
                const std::size_t i = static_cast<std::size_t>(&object - objects.data());
                const float across = node->size().x * grown[i] * view.scaleX;
                const float down = node->size().y * grown[i] * view.scaleY;
                for (const std::string* name : names) {
                    const Atlas::Sprite* sprite = atlas.find(*name);
                    if (!sprite) continue;  // drawn as text; the test above names it
                    EXPECT_TRUE(across <= static_cast<float>(sprite->width) + 0.5f &&
                                down <= static_cast<float>(sprite->height) + 0.5f)
                        << object.name << " draws sprite " << *name << " over " << across << " x " << down
                        << " pixels from " << sprite->width << " x " << sprite->height
                        << "; rerun tools/make_atlas.py";
                }
            }
        }
    }
}

// The nine-tile picture, as the room shows it solved, tells each piece's
// place by itself: the frame round the whole picture lies along a piece's
// outer sides and none of its inner ones, so no wrong arrangement looks
// nearly whole; and no two pieces look alike.
TEST(AtlasTest, NineTilePiecesShowTheirPlaceByTheFrameAndAllDiffer) {
    auto read = readAtlas(kAtlas, nullptr);
    ASSERT_TRUE(std::holds_alternative<Atlas>(read)) << std::get<AtlasProblem>(read).message;
    Atlas& atlas = std::get<Atlas>(read);
    const SceneDefinition definition = loadScene("QuorvaneGameScene.json");
    struct Piece {
        std::string sprite;
        const AtlasImage* page = nullptr;
        Atlas::Sprite box;
    };
    std::vector<Piece> pieces;  // in reading order of the solved picture
    for (int k = 1; k <= 9; ++k) {
        const std::string name = "imageDreamlessPuzzleOpenPiece" + std::to_string(k);
        const auto object = std::find_if(definition.objects.begin(), definition.objects.end(),
                                         [&](const ObjectDefinition& o) { return o.name == name; });
        ASSERT_NE(object, definition.objects.end()) << name;
        ASSERT_TRUE(object->look && !object->look->sprite.empty()) << name << " shows no sprite";
        const Atlas::Sprite* box = atlas.find(object->look->sprite);
        ASSERT_TRUE(box) << object->look->sprite;
        std::string problem;
        const std::vector<AtlasImage>* levels = atlas.levels(box->page, &problem);
        ASSERT_TRUE(levels) << problem;
        pieces.push_back({object->look->sprite, &levels->front(), *box});
    }
    // A line of pixels just inside one side (0 top, 1 right, 2 bottom, 3 left), over the middle of its length.
    auto side = [](const Piece& piece, int which) {
        std::vector<const std::uint8_t*> line;
        const int w = piece.box.width, h = piece.box.height, inset = std::max(1, w / 60);
        for (int i = w / 5; i < w * 4 / 5; ++i) {
            const int x = which == 1 ? w - 1 - inset : which == 3 ? inset : i;
            const int y = which == 0 ? inset : which == 2 ? h - 1 - inset : i;
            line.push_back(piece.page->texel(piece.box.x + x, piece.box.y + y));
        }
        return line;
    };
    auto close = [](const std::uint8_t* a, const std::uint8_t* b) {
        int most = 0;
        for (int c = 0; c < 4; ++c) most = std::max(most, std::abs(int(a[c]) - int(b[c])));
        return most <= 24;
    };
    const std::uint8_t* frame = side(pieces[0], 0)[side(pieces[0], 0).size() / 2];  // the top-left piece's top
    for (int k = 0; k < 9; ++k) {
        const int row = k / 3, column = k % 3;
        const bool outer[4] = {row == 0, column == 2, row == 2, column == 0};
        for (int which = 0; which < 4; ++which) {
            const auto line = side(pieces[static_cast<std::size_t>(k)], which);
            const auto framed = std::count_if(line.begin(), line.end(), [&](const std::uint8_t* p) { return close(p, frame); });
            const char* names[] = {"top", "right", "bottom", "left"};
            if (outer[which])
                EXPECT_GE(framed * 10, static_cast<long>(line.size()) * 9)
                    << pieces[static_cast<std::size_t>(k)].sprite << " (row " << row << ", column " << column
                    << ") lacks the frame along its outer " << names[which] << " side";
            else
                EXPECT_LT(framed * 2, static_cast<long>(line.size()))
                    << pieces[static_cast<std::size_t>(k)].sprite << " (row " << row << ", column " << column
                    << ") shows the frame's colour along its inner " << names[which]
                    << " side, where it could pass for the picture's edge";
        }
    }
    for (std::size_t a = 0; a < pieces.size(); ++a)
        for (std::size_t b = a + 1; b < pieces.size(); ++b) {
            ASSERT_EQ(pieces[a].box.width, pieces[b].box.width);
            long differing = 0, total = 0;
            for (int y = 0; y < pieces[a].box.height; y += 2)
                for (int x = 0; x < pieces[a].box.width; x += 2, ++total)
                    differing += close(pieces[a].page->texel(pieces[a].box.x + x, pieces[a].box.y + y),
                                       pieces[b].page->texel(pieces[b].box.x + x, pieces[b].box.y + y)) ? 0 : 1;
            EXPECT_GT(differing * 5, total) << pieces[a].sprite << " and " << pieces[b].sprite << " look alike";
        }
}

// The pages keep their palette in memory: read so, every pixel is the colour
// that a reader of colours finds in the file, whichever row filters the
// file used.
TEST(AtlasTest, AtlasPagesReadAsPaletteIndicesShowTheFilesColours) {
    // A small picture whose rows use each of the five filters in turn, and two pages of the atlas.
    for (const fs::path& file : {fs::path(QUORVANE_RENDER_FIXTURES) / "palette_filters.png",
                                 kContent / "art" / "atlas0.png", kContent / "art" / "atlas4.png"}) {
        SCOPED_TRACE(file.string());
        auto indexed = readPngKeepingPalette(file);
        ASSERT_TRUE(std::holds_alternative<IndexedImage>(indexed)) << "the atlas tool writes 8-bit palette pages";
        auto colours = readPng(file);
        ASSERT_TRUE(std::holds_alternative<Image>(colours)) << std::get<ImageError>(colours).message;
        const IndexedImage& page = std::get<IndexedImage>(indexed);
        const Image& expected = std::get<Image>(colours);
        ASSERT_EQ(page.width, expected.width);
        ASSERT_EQ(page.height, expected.height);
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const std::uint8_t* want = expected.row(y) + static_cast<std::size_t>(x) * 4;
                const std::uint8_t* got =
                    page.palette.data() + static_cast<std::size_t>(page.indices[static_cast<std::size_t>(y * page.width + x)]) * 4;
                ASSERT_TRUE(std::equal(want, want + 4, got)) << "pixel " << x << ", " << y;
            }
    }
}

// A damaged atlas is refused with the file and the fault named; a sprite
// off its page is left out by name; a page that breaks after the index was
// read fails when it is first drawn from, and says which file.
TEST(AtlasTest, AtlasDamageIsNamedAndLeavesTheRestDrawable) {
    const fs::path folder = fs::temp_directory_path() / ("quorvane-atlas-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Image page;
    page.resize(16, 16);
    ASSERT_TRUE(writePng(page, folder / "page.png"));
    std::ofstream(folder / "text.png") << "not a picture";
    struct Case {
        const char* index;
        const char* expected;  // in the message; empty: the read succeeds
    };
    const Case kCases[] = {
        {R"({"pages": ["page.png"], "sprites": {"a": [0, 0, 8, 8]}})", ""},
        {R"({"pages": ["page.png"], "sprites": {"a": [0, 0, 8, 8)", "atlas.json"},
        {R"({"pages": ["missing.png"], "sprites": {}})", "missing.png: cannot be read"},
        {R"({"pages": ["text.png"], "sprites": {}})", "text.png: not a PNG picture"},
        {R"({"pages": [], "sprites": {}})", "\"pages\" is empty"},
        {R"({"scale": -1, "pages": ["page.png"], "sprites": {}})", "\"scale\" must be a positive number"},
        {R"({"pages": ["page.png"], "sprites": {"a": [0, 0, 8]}})", "sprite a must be"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        std::ofstream(folder / "atlas.json") << c.index;
        auto read = readAtlas(folder / "atlas.json", nullptr);
        if (*c.expected == 0) EXPECT_TRUE(std::holds_alternative<Atlas>(read));
        else if (auto* problem = std::get_if<AtlasProblem>(&read))
            EXPECT_NE(problem->message.find(c.expected), std::string::npos) << problem->message;
        else ADD_FAILURE() << "a damaged atlas was read";
    }

    std::ofstream(folder / "atlas.json")
        << R"({"pages": ["page.png", "page2.png"], "sprites": {"in": [0, 0, 8, 8], "off": [12, 12, 8, 8], "gone": [0, 0, 4, 4, 1], "nowhere": [0, 0, 4, 4, 5]}})";
    fs::copy_file(folder / "page.png", folder / "page2.png", fs::copy_options::overwrite_existing);
    std::vector<std::string> skipped;
    auto read = readAtlas(folder / "atlas.json", &skipped);
    ASSERT_TRUE(std::holds_alternative<Atlas>(read)) << std::get<AtlasProblem>(read).message;
    Atlas& atlas = std::get<Atlas>(read);
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::string>{"nowhere", "off"}));
    std::ofstream(folder / "page2.png", std::ios::trunc) << "broken since";
    std::string problem;
    EXPECT_TRUE(atlas.levels(0, &problem)) << problem;
    EXPECT_FALSE(atlas.levels(1, &problem));
    EXPECT_NE(problem.find("page2.png"), std::string::npos) << problem;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quorvane::engine::render
