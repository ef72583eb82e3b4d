// Scene files built to break the loader: each gives an error naming the
// file, never a crash. Found by the scene file fuzz target.

#include "engine/render/atlas_index.h"
#include "engine/render/font.h"
#include "engine/render/png.h"
#include "engine/scene_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>
#include <variant>

namespace quorvane::engine {
namespace {

namespace fs = std::filesystem;

// nested("[", "]", 3) gives [[[]]]. The loops keep the depth out of this code's own stack.
std::string nested(const std::string& open, const std::string& close, int levels) {
    std::string out;
    for (int level = 0; level < levels; ++level) out += open;
    for (int level = 0; level < levels; ++level) out += close;
    return out;
}

// Builds a chain of objects, each the only child of the one before. With two levels, o0 holds o1
// and o1 has an empty children list. Each "]}" closes one object, and the last one closes the
// scene.
std::string deepChildren(int levels) {
    std::string out = R"({"scene": "S", "objects": [)";
    for (int level = 0; level < levels; ++level)
        out += R"({"name": "o)" + std::to_string(level) + R"(", "children": [)";
    for (int level = 0; level < levels; ++level) out += "]}";
    return out + "]}";
}

// Binary mode keeps every byte as it is in the file. A file that cannot be opened gives an empty
// string, so callers must check what they got.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class HostileSceneTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quorvane-hostile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temp folder";
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    void writeFragment(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    // Returns the message of a load that must fail. If the scene loads, the test is marked as
    // failed and the empty result makes the caller's search fail too. ADD_FAILURE is used because
    // the ASSERT macros cannot return from a function that gives a value.
    std::string loadError(const std::string& text) {
        const auto result = parseSceneFile(text, folder_ / "S.json");
        if (!std::holds_alternative<LoadError>(result)) {
            ADD_FAILURE() << "the scene loaded";
            return {};
        }
        return std::get<LoadError>(result).message;
    }

    fs::path folder_;
};

TEST_F(HostileSceneTest, ANumberBeyondRangeIsAnErrorNotACrash) {
    // A double ends near 1.8e308, so neither 1e999 nor -1e400 can be held. nlohmann::json throws
    // out_of_range for such a number, not parse_error, but the scene's author must still get the
    // ordinary message for bad JSON.
    EXPECT_NE(loadError(R"({"scene": "S", "size": [1e999, 10]})").find("S.json: not valid JSON"),
              std::string::npos);
    writeFragment("F.json", R"({"objects": [{"name": "a", "pos": [-1e400, 0]}]})");
    EXPECT_NE(loadError(R"({"scene": "S", "objects": [{"include": "F.json"}]})").find("include F.json: not valid JSON"),
              std::string::npos)
        << "the error must name the fragment";
}

TEST_F(HostileSceneTest, DeepNestingIsRefusedBeforeTheStackRunsOut) {
    // A shallow tree loads; the real scenes nest a few levels.
    const auto shallow = parseSceneFile(deepChildren(64), folder_ / "S.json");
    // The text after << is evaluated only when the check fails, so std::get does not throw on a
    // scene that loaded. The 64 objects, o0 to o63, use up the depth named in the message below.
    EXPECT_TRUE(std::holds_alternative<SceneDefinition>(shallow))
        << std::get<LoadError>(shallow).message;
    const std::string error = loadError(deepChildren(100000));
    EXPECT_NE(error.find("children nest deeper than 64"), std::string::npos) << error;

    // Deep lists where the loader keeps a fragment's arrays for later.
    writeFragment("F.json", R"({"arrays": {"x": )" + nested("[", "]", 200000) + "}}");
    // The fragment is well-formed JSON, so it is refused for its depth and not its syntax. The
    // message has to name the array, as the scene text gives no hint of it.
    EXPECT_NE(loadError(R"({"scene": "S", "objects": [{"include": "F.json"}]})").find("array x"),
              std::string::npos);
}


TEST_F(HostileSceneTest, IncludesStayInsideTheFolderAndAreReadOnce) {
    const fs::path outside = folder_.parent_path() / (folder_.filename().string() + "-outside.json");
    std::ofstream(outside) << R"({"objects": [{"name": "secret"}]})";
    fs::create_symlink(outside, folder_ / "Linked.json");
    // /dev/zero has no end, so a loader that followed this link and read to the end of the file
    // would never return.
    fs::create_symlink("/dev/zero", folder_ / "Zero.json");
    // The pipe really is inside the folder, so a check of the place alone lets it through. Opening
    // a pipe for reading normally waits for a writer, and none ever comes, so its kind must be
    // found out first.
    ASSERT_EQ(::mkfifo((folder_ / "Fifo.json").c_str(), 0644), 0);
    // 17 << 20 is 17825792 spaces, over the limit of 16777216. Spaces are allowed between JSON
    // tokens, so the size is the only thing wrong with this fragment.
    writeFragment("Big.json", R"({"objects": [)" + std::string(17 << 20, ' ') + "]}");
    writeFragment("Good.json", R"({"objects": [{"name": "good"}]})");
    fs::create_directory(folder_ / "sub");
    // The target is relative to the link's own folder, sub, so it leads to Good.json one level up
    // and still inside folder_.
    fs::create_symlink("../Good.json", folder_ / "sub" / "Back.json");
    const struct {
        const char* include;
        const char* message;  // empty: the scene loads
    } cases[] = {
        {"Linked.json", "is not a file inside the scene's folder"},
        {"Zero.json", "is not a file inside the scene's folder"},
        {"Fifo.json", "not a regular file"},
        {"Big.json", "larger than 16777216 bytes"},
        {"sub/Back.json", ""},  // a link that stays inside is followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.include);
        const std::string scene = R"({"scene": "S", "objects": [{"include": ")" + std::string(c.include) + R"("}]})";
        const auto result = parseSceneFile(scene, folder_ / "S.json");
        if (*c.message == '\0') {
            EXPECT_TRUE(std::holds_alternative<SceneDefinition>(result)) << std::get<LoadError>(result).message;
        } else {
            ASSERT_TRUE(std::holds_alternative<LoadError>(result)) << "the include was read";
            const std::string& message = std::get<LoadError>(result).message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            // The message must give the include as the scene wrote it, not the target of a link,
            // so that the author can find the entry.
            EXPECT_NE(message.find(std::string("include ") + c.include), std::string::npos) << message;
        }
    }
    // This file lies beside folder_, and TearDown removes only folder_.
    fs::remove(outside);

    // Eight fragments that each include all the others: refused at the first
    // repeat, not read again and again.
    for (int i = 0; i < 8; ++i) {
        std::string objects;
        for (int j = 0; j < 8; ++j) {
            if (j == i) continue;
            objects += std::string(objects.empty() ? "" : ", ") + R"({"include": "F)" + std::to_string(j) + R"(.json"})";
        }
        // F0 lists F1 to F7, and F1 starts with F0 again, so the repeat turns up at once. Refusing
        // only loops would not be enough: the orders that visit all seven others once already
        // number 7! = 5040.
        writeFragment("F" + std::to_string(i) + ".json", R"({"objects": [)" + objects + "]}");
    }
    const auto started = std::chrono::steady_clock::now();
    const std::string error = loadError(R"({"scene": "S", "objects": [{"include": "F0.json"}]})");
    EXPECT_NE(error.find("is included a second time"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "includes were read over and over";
}

TEST_F(HostileSceneTest, NumbersOutOfTheirRangeAreRefused) {
    const struct {
        const char* scene;
        const char* message;
    } cases[] = {
        {R"({"scene": "S", "size": [1e-30, 1e-30]})", "the scene's size must be at least 1 by 1"},
        {R"({"scene": "S", "objects": [{"name": "a", "pos": [1e300, 0]}]})", "from -1e6 to 1e6"},
        {R"({"scene": "S", "objects": [{"name": "a", "text": "x", "fontSize": 1e30}]})", "from -1e6 to 1e6"},
    };
    // Unlike 1e999 above, these numbers parse as doubles, so the range checks have to stop them.
    // 1e300 is too large for a float, 1e30 would fit one but not the limit, and 1e-30 is above
    // zero yet less than one pixel.
    for (const auto& c : cases) {
        const std::string error = loadError(c.scene);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.scene << ": " << error;
    }
}

TEST_F(HostileSceneTest, AtlasBoxesAndPicturePathsAreChecked) {
    const struct {
        const char* box;
        const char* problem;  // empty: the box is taken
    } boxes[] = {
        {"[0, 0, 16, 16]", ""},
        {"[2147483600, 0, 100, 10]", "out of range"},  // x + width would overflow int
        {"[10, 0, 2147483647, 10]", "out of range"},
        {"[50, 0, 20, 10]", "lies outside the picture"},
        {"[0, 0, 0, 10]", "lies outside the picture"},
        {"[-1, 0, 10, 10]", "lies outside the picture"},
        {"[0.5, 0, 10, 10]", "whole numbers"},
        {"[0, 0, 1e300, 10]", "whole numbers"},
        {"[18446744073709551615, 0, 1, 1]", "out of range"},
        {"[0, 0, 10]", "[x, y, width, height]"},
        {"\"0 0 1 1\"", "[x, y, width, height]"},
    };
    for (const auto& c : boxes) {
        // The picture is 64 by 64. [50, 0, 20, 10] would reach x = 70, and 2147483600 + 100 passes
        // the largest int, 2147483647, so the sum must not be made in int. 18446744073709551615 is
        // the largest unsigned 64-bit number, which a plain cast to int turns into -1.
        const auto box = render::readSpriteBox(nlohmann::json::parse(c.box), 64, 64);
        const std::string problem = std::holds_alternative<std::string>(box) ? std::get<std::string>(box) : "";
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.box << ": " << problem;
        // Searching for an empty text succeeds in any message, so the check above proves nothing
        // for a box that should be taken. This one demands that there is no message at all in that
        // case.
        EXPECT_EQ(problem.empty(), *c.problem == '\0') << c.box;
    }

    const fs::path index = folder_ / "atlas.json";
    writeFragment("atlas.png", "picture");
    fs::create_symlink("/etc/hostname", folder_ / "linked.png");
    const struct {
        const char* image;
        bool taken;
    } images[] = {{"\"atlas.png\"", true}, {"\"../atlas.png\"", false}, {"\"/etc/hostname\"", false},
                  {"\"linked.png\"", false}, {"\"missing.png\"", false}, {"7", false}};
    for (const auto& c : images) {
        // Only the folder of the index matters here; atlas.json itself is not written. atlas.png
        // holds the word "picture" and is still taken, so this step judges the path and leaves the
        // contents to the decoder. linked.png has a plain name but leads out of the folder.
        const auto file = render::atlasImageFile(index, nlohmann::json::parse(c.image));
        EXPECT_EQ(std::holds_alternative<fs::path>(file), c.taken) << c.image;
    }
}

// The shipped font, cut and damaged: each is refused with a message or read
// and drawn, never an abort or a read outside it.
TEST(HostileFontTest, ACutOrDamagedFontIsRefusedOrDrawnNeverACrash) {
    const std::string fontBytes = readAll(fs::path(QUORVANE_CONTENT_DIR) / "fonts" / "QuorvaneSans.otf");
    const std::vector<unsigned char> font(fontBytes.begin(), fontBytes.end());
    ASSERT_GT(font.size(), 1000u);
    ASSERT_FALSE(render::fontProblem(font.data(), font.size()).has_value()) << *render::fontProblem(font.data(), font.size());

    // Asks for a Latin letter, a kana, a Hangul syllable and an accented letter, to reach
    // different parts of the font. The results are dropped, since a damaged font may draw anything
    // as long as it does not crash.
    const auto draw = [](render::Font& loaded) {
        for (const char32_t c : {U'A', U'\u3042', U'\uAC00', U'\u00E9'}) {
            (void)loaded.advance(c, 40);
            (void)loaded.glyph(c, 40);
        }
    };
    // The seed is fixed, and the standard fixes the numbers mt19937 gives, so each run damages the
    // font in the same way and a failing trial can be repeated.
    std::mt19937 random(7);
    int refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<unsigned char> bytes = font;
        // Trials 0 to 49 keep 0, 8, 16 and so on up to 392 bytes, and trials 50 to 149 a random
        // length below the full one. The size check above makes sure that even 392 bytes is a real
        // cut. The other 150 trials keep the length and flip bits near the start.
        if (trial < 150) {
            // Cuts, most of them inside the tables the header names.
            bytes.resize(trial < 50 ? static_cast<std::size_t>(trial) * 8 : random() % font.size());
        } else {
            for (int flips = 0; flips < 4; ++flips) bytes[random() % std::min<std::size_t>(bytes.size(), 4096)] ^= static_cast<unsigned char>(1u << (random() % 8));
        }
        auto loaded = render::Font::fromBytes(bytes, "cut.otf");
        if (auto* error = std::get_if<std::string>(&loaded)) {
            // rfind with position 0 looks only at the start, so this means "begins with the name
            // given to fromBytes".
            EXPECT_EQ(error->rfind("cut.otf: ", 0), 0u) << *error;
            ++refused;
            continue;
        }
        draw(*std::get<std::unique_ptr<render::Font>>(loaded));
    }
    // The 150 cut fonts should all be refused. A font with flipped bits may still load, so this is
    // a lower bound and not an exact count.
    EXPECT_GE(refused, 150) << "a cut font was taken for a whole one";

    // A size no text has draws nothing rather than overflow.
    auto whole = render::Font::fromBytes(font, "font");
    auto& loaded = *std::get<std::unique_ptr<render::Font>>(whole);
    // NaN is neither above nor below any limit, so a test such as size > limit lets it pass; it
    // needs a check that is written to fail for it.
    for (const float size : {1e9f, 3e38f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(loaded.glyph(U'A', size).mask.empty()) << size;
    }
}

TEST(HostilePictureTest, APictureTooLargeOrCutIsRefusedBeforeItIsDecoded) {
    // A PNG header that claims 16000 by 16000 pixels (a gigabyte to decode).
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x3e\x80\0\0\x3e\x80\x08\x06\0\0\0\0\0\0\0"
                     "\0\0\0\0IEND\xae\x42\x60\x82", 45);
    const auto refused = render::decodePng(huge, "huge.png");
    ASSERT_TRUE(std::holds_alternative<render::ImageError>(refused));
    EXPECT_NE(std::get<render::ImageError>(refused).message.find("more than a picture may have"), std::string::npos)
        << std::get<render::ImageError>(refused).message;
    render::Image image;
    image.width = image.height = 4;
    // 4 by 4 pixels of four bytes each make 64.
    image.pixels.assign(64, 200);
    const fs::path file = fs::temp_directory_path() / ("quorvane-picture-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(render::writePng(image, file));
    const std::string whole = readAll(file);
    fs::remove(file);
    EXPECT_TRUE(std::holds_alternative<render::Image>(render::decodePng(whole, "whole.png")));
    // Starts with an empty input and stays below the full size, so every piece lacks at least its
    // last byte. The whole file was decoded just before, so the cut alone explains a refusal.
    for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
        EXPECT_TRUE(std::holds_alternative<render::ImageError>(render::decodePng(whole.substr(0, cut), "cut.png")))
            << "cut at " << cut;
    }
    // Not over a device: the snapshot target must be new or a regular file.
    EXPECT_FALSE(render::writePng(image, "/dev/null"));
    // A writer that renames a finished file over its target would put a plain file in place of the
    // device, if the test has the rights for it. The returned false alone would not show that.
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";
}

}  // namespace
}  // namespace quorvane::engine
