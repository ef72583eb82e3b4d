/*
 * Draws small scenes written as JSON text into a framebuffer in memory and checks single pixels
 * against expected colours. The fixture parses the text, builds a scene, draws it and hands back
 * scene and frame together, so that a check can turn a layout position into a pixel. Tests with
 * sprites must write their atlas into the temporary folder before they draw, because the scene
 * text names it. The last test runs a whole engine instead and counts the frames it draws.
 */
#include "engine/engine.h"
#include "engine/file_store.h"
#include "engine/render/png.h"
#include "engine/render/renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace quorvane::engine::render {
namespace {

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;

const fs::path kFont = fs::path(QUORVANE_CONTENT_DIR) / "fonts" / "QuorvaneSans.otf";

// A scene of a 200×356 layout drawn 1:1, so layout units are pixels offset by
// the centre (100, 178).
struct Drawn {
    // Kept beside the frame because at() needs the canvas size to find a pixel. The pointer also
    // keeps the scene at one address when a Drawn is moved.
    std::unique_ptr<Scene> scene;
    Framebuffer frame;
    // Takes a position measured from the canvas centre, with y growing downwards, and works at any
    // frame size because fitLayout supplies scale and offset. At 200×356 the position (-50, -120)
    // is pixel (50, 58). The casts drop the fraction, which gives the pixel that holds the point.
    Rgb at(float layoutX, float layoutY) const {
        const Viewport view = fitLayout(scene->canvasSize(), frame.width, frame.height);
        const Vec2 pixel = view.toPixels({layoutX, layoutY});
        return pixelAt(static_cast<int>(pixel.x), static_cast<int>(pixel.y));
    }
    // x and y are frame pixels counted from the top left and must lie inside the frame. A pixel
    // takes four bytes, of which the alpha is left out.
    Rgb pixelAt(int x, int y) const {
        const std::uint8_t* p = frame.row(y) + static_cast<std::size_t>(x) * 4;
        return {p[0], p[1], p[2]};
    }
};

class RenderTest : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("quorvane-render-test-" + std::to_string(::getpid()));
    Tracer tracer;
    // Declared before the renderer, whose callback appends here, so that it already exists while
    // the renderer is being constructed.
    std::vector<std::string> reports;
    Renderer renderer{kFont, [this](const std::string& message) { reports.push_back(message); }};

    // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
    // fail the test.
    void TearDown() override {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    // objects is the inside of the JSON array, without its brackets. extra is pasted in after the
    // background and so must start with a comma. The layout stays 200×356; width and height change
    // only the frame, which is how tests get bars or a smaller scale. Where nothing is drawn, the
    // canvas shows the background, 16, 32, 48.
    Drawn draw(const std::string& objects, int width = 200, int height = 356, const std::string& extra = "") {
        const std::string text = R"({"scene": "T", "size": [200, 356], "background": "#102030")" + extra +
                                 R"(, "objects": [)" + objects + "]}";
        fs::create_directories(folder);
        // The text is parsed from memory and T.json is never written. Its path places the scene in
        // the folder where the sprite tests put atlas.json.
        auto parsed = parseSceneFile(text, folder / "T.json");
        // An ASSERT can't be used in a function that returns a value. After this failure is
        // recorded, the std::get below throws on the error, so the test doesn't go on with a
        // broken scene.
        if (auto* error = std::get_if<LoadError>(&parsed)) ADD_FAILURE() << error->message;
        Drawn drawn;
        drawn.scene = std::make_unique<Scene>(std::move(std::get<SceneDefinition>(parsed)), tracer, Report{});
        drawn.frame.resize(width, height);
        renderer.draw(*drawn.scene, drawn.frame);
        return drawn;
    }
};

// The small tolerance absorbs rounding in blending and scaling. A failure prints the whole colour,
// since one channel alone says little about what was drawn.
void expectNear(Rgb got, Rgb want, const std::string& what, int tolerance = 3) {
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << ": channel " << i << " is " << got[0] << "," << got[1]
                                                << "," << got[2];
}

TEST_F(RenderTest, RenderShapesFillTheirAreaAndNothingElse) {
    const Drawn drawn = draw(R"(
        {"name": "rect", "pos": [-50, -120], "size": [60, 40], "look": {"shape": "rect", "fill": "#ff0000"}},
        {"name": "round", "pos": [50, -120], "size": [60, 40], "look": {"shape": "round", "fill": "#00ff00", "radius": 20}},
        {"name": "ellipse", "pos": [-50, 0], "size": [60, 60], "look": {"shape": "ellipse", "fill": "#0000ff"}},
        {"name": "triangle", "pos": [50, 0], "size": [60, 60],
         "look": {"shape": "polygon", "fill": "#ffff00", "points": [[-30, 30], [30, 30], [0, -30]]}},
        {"name": "ring", "pos": [0, 110], "size": [100, 60],
         "look": {"shape": "rect", "outline": "#ffffff", "outlineWidth": 6}})");
    const Rgb background{16, 32, 48};
    struct Case {
        const char* what;
        float x, y;
        Rgb want;
    };
    // The points lie close to the edges, where a wrong shape shows. The rectangle spans x -80 to
    // -20 and y -140 to -100, so (-78, -138) is two units inside its corner. The rounded corner's
    // circle has its centre at (60, -120) and radius 20; (78, -138) is about 25 away and so is cut
    // off. (-77, -27) is about 38 from the centre of the ellipse, whose radius is 30.
    const Case cases[] = {
        {"inside the rectangle", -50, -120, {255, 0, 0}},
        {"just inside the rectangle's corner", -78, -138, {255, 0, 0}},
        {"the rounded corner is cut", 78, -138, background},
        {"the middle of the rounded rectangle", 50, -120, {0, 255, 0}},
        {"the ellipse's centre", -50, 0, {0, 0, 255}},
        {"outside the ellipse, inside its box", -77, -27, background},
        {"inside the triangle", 50, 20, {255, 255, 0}},
        {"beside the triangle's tip", 75, -25, background},
        {"the outline's band", -47, 110, {255, 255, 255}},
        {"inside the outline, not filled", 0, 110, background},
    };
    for (const Case& c : cases) expectNear(drawn.at(c.x, c.y), c.want, c.what);
}

TEST_F(RenderTest, RenderLetterboxesThePortraitCanvas) {
    // Twice as wide as the layout: bars left and right, the canvas centred.
    const Drawn wide = draw(R"({"name": "cover", "size": [200, 356], "look": {"shape": "rect", "fill": "#808080"}})",
                            400, 356);
    // The heights match, so the scale is 1 and the canvas covers columns 100 to 299. The side bars
    // are black, not the scene's background.
    expectNear(wide.pixelAt(10, 178), {0, 0, 0}, "the bar left of the canvas");
    expectNear(wide.pixelAt(390, 178), {0, 0, 0}, "the bar right of the canvas");
    expectNear(wide.pixelAt(200, 178), {128, 128, 128}, "the canvas");
    // Column 100 is the first of the canvas; an edge blended with the black bar would come out
    // darker here.
    expectNear(wide.pixelAt(100, 0), {128, 128, 128}, "the canvas's edge, no seam");
    // Half the size: everything scales.
    const Drawn small = draw(R"({"name": "box", "pos": [50, 0], "size": [40, 40], "look": {"shape": "rect", "fill": "#ff0000"}})",
                             100, 178);
    // At half scale the box's centre is at 50 + 50 × 0.5 = 75 and it is 20 pixels wide, so it
    // covers columns 65 to 84 and column 60 lies beside it.
    expectNear(small.pixelAt(75, 89), {255, 0, 0}, "the box, scaled by a half");
    expectNear(small.pixelAt(60, 89), {16, 32, 48}, "beside the scaled box");
}

TEST_F(RenderTest, RenderCarriesTheCanvasEdgesIntoTheBarsOfATallScreen) {
    // A long phone: bars of 100 pixels above and below the canvas. The top
    // band and the bottom band run on into them; a box short of the edge and
    // a cover over the whole canvas show that only the edge rows are copied.
    const std::string objects = R"(
        {"name": "top", "pos": [0, -170], "size": [200, 16], "look": {"shape": "rect", "fill": "#ff0000"}},
        {"name": "bottom", "pos": [0, 170], "size": [200, 16], "look": {"shape": "rect", "fill": "#0000ff"}},
        {"name": "inside", "pos": [0, -150], "size": [40, 10], "look": {"shape": "rect", "fill": "#00ff00"}})";
    const Drawn tall = draw(objects, 200, 556);
    expectNear(tall.pixelAt(100, 0), {255, 0, 0}, "the screen's top row, from the canvas's top band");
    expectNear(tall.pixelAt(10, 99), {255, 0, 0}, "just above the canvas");
    expectNear(tall.pixelAt(190, 555), {0, 0, 255}, "the screen's bottom row, from the canvas's bottom band");
    // The row is the bar's 100, plus 178 to the canvas centre, minus 150 for the box's position:
    // 128.
    expectNear(tall.pixelAt(100, 100 + 178 - 150), {0, 255, 0}, "the box inside the canvas");
    expectNear(tall.pixelAt(100, 50), {255, 0, 0}, "above the box: still the edge row, not the box");
    // The cover comes last in the scene, over the coloured bands. The bars turn black with it only
    // if they take the canvas's edge rows after every object has been drawn.
    const Drawn covered = draw(objects + R"(, {"name": "cover", "size": [200, 356], "colour": [0, 0, 0, 1]})", 200, 556);
    expectNear(covered.pixelAt(100, 0), {0, 0, 0}, "a full-screen cover reaches the top of the screen");
    expectNear(covered.pixelAt(100, 555), {0, 0, 0}, "and the bottom");
}

TEST_F(RenderTest, RenderColourMultipliesWithAlphaInSceneOrder) {
    const Drawn drawn = draw(R"(
        {"name": "red", "size": [200, 356], "look": {"shape": "rect", "fill": "#ff0000"}},
        {"name": "dark", "pos": [-50, 0], "size": [100, 356], "colour": [0, 0, 0, 0.5]},
        {"name": "tinted", "pos": [50, 0], "size": [40, 40], "look": {"shape": "rect", "fill": "#ffffff"},
         "colour": [0, 1, 0, 1]},
        {"name": "hiddenParent", "shown": false, "children": [
          {"name": "child", "pos": [50, 100], "size": [40, 40], "look": {"shape": "rect", "fill": "#0000ff"}}]},
        {"name": "under", "pos": [50, -100], "size": [40, 40], "look": {"shape": "rect", "fill": "#0000ff"}},
        {"name": "over", "pos": [50, -100], "size": [20, 20], "look": {"shape": "rect", "fill": "#ffffff"}})");
    // Red under a black cover of alpha 0.5 keeps half its value: 255 × 0.5 = 127.5, so about 128.
    expectNear(drawn.at(-50, 0), {128, 0, 0}, "a half-dark cover over red (colour given, no look)");
    expectNear(drawn.at(50, 0), {0, 255, 0}, "white multiplied by green");
    // The red sheet shows here because the hidden parent also hides its child, though the child
    // isn't marked as hidden itself.
    expectNear(drawn.at(50, 100), {255, 0, 0}, "a child of a hidden parent is not drawn");
    expectNear(drawn.at(50, -100), {255, 255, 255}, "later objects are drawn on top");
    // The blue box spans x 30 to 70 and the white one 40 to 60, so x = 65 meets only the blue.
    expectNear(drawn.at(65, -100), {0, 0, 255}, "the earlier object shows around the later one");
}

TEST_F(RenderTest, RenderSpritesComeFromTheAtlasAndUnknownNamesDrawAsText) {
    fs::create_directories(folder);
    Image atlas;
    // Two sprites of 2×2 pixels side by side, red on the left and blue on the right. Each has one
    // flat colour, so any point of the stretched sprite will do for the check.
    atlas.resize(4, 2);
    for (int x = 0; x < 4; ++x) {
        std::uint8_t* p = atlas.row(0) + x * 4;
        const bool left = x < 2;
        p[0] = left ? 255 : 0;
        p[1] = 0;
        p[2] = left ? 0 : 255;
        p[3] = 255;
        std::copy(p, p + 4, atlas.row(1) + x * 4);
    }
    ASSERT_TRUE(writePng(atlas, folder / "atlas.png"));
    std::ofstream(folder / "atlas.json") << R"({"image": "atlas.png", "sprites": {"red": [0, 0, 2, 2], "blue": [2, 0, 2, 2]}})";
    // "picture" counts from zero into "pictures": 1 picks "blue", and 2 picks "7", which has no
    // entry in the atlas.
    const Drawn drawn = draw(R"(
        {"name": "panel", "pos": [0, -100], "size": [80, 80], "pictures": ["red", "blue", "7"], "picture": 1},
        {"name": "digit", "pos": [0, 80], "size": [120, 120], "pictures": ["red", "blue", "7"], "picture": 2,
         "colour": [1, 1, 0, 1]})",
                             200, 356, R"(, "atlas": "atlas.json")");
    EXPECT_TRUE(reports.empty()) << reports.front();
    expectNear(drawn.at(0, -100), {0, 0, 255}, "the chosen sprite, stretched over the box", 8);
    // Counts yellow pixels over the digit's whole box, because where the strokes fall depends on
    // the font. The dark background fails the red and green limits and is not counted.
    int yellow = 0;
    for (int y = 20; y < 140; ++y)
        for (int x = -60; x < 60; ++x) {
            const Rgb p = drawn.at(static_cast<float>(x), static_cast<float>(y));
            yellow += p[0] > 200 && p[1] > 200 && p[2] < 80;
        }
    EXPECT_GT(yellow, 100) << "a picture name the atlas lacks is drawn as its text, in the object's colour";
}

// A sprite's edge blends into what lies under it, never into the colour a
// clear pixel of the picture happens to carry: a red disc's fringe over
// black stays red, though the clear pixels beside it are stored green.
// And a fine pattern drawn small comes out as its average, not as a
// shimmer of whichever texels a pixel hits.
TEST_F(RenderTest, RenderSpritesFilterWithoutFringesAndAverageWhenSmall) {
    fs::create_directories(folder);
    Image atlas;
    atlas.resize(72, 64);  // a red pixel with clear green beside it; a 64 x 64 checkerboard at x = 8
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 72; ++x) {
            std::uint8_t* p = atlas.row(y) + static_cast<std::size_t>(x) * 4;
            if (x < 8) {
                // The red pixel is the middle of the 3×3 "dot" sprite. The eight around it have
                // alpha 0 but are stored green, so a filter that mixes colours without weighing
                // them by alpha gives itself away.
                const bool red = x == 1 && y == 1;
                p[0] = red ? 255 : 0;
                p[1] = red ? 0 : 255;
                p[2] = 0;
                p[3] = red ? 255 : 0;
            } else {
                const std::uint8_t v = (x + y) % 2 ? 255 : 0;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        }
    ASSERT_TRUE(writePng(atlas, folder / "atlas.png"));
    std::ofstream(folder / "atlas.json")
        << R"({"image": "atlas.png", "sprites": {"dot": [0, 0, 3, 3], "checks": [8, 0, 64, 64]}})";
    const Drawn drawn = draw(R"(
        {"name": "cover", "pos": [0, 0], "size": [200, 356], "look": {"shape": "rect", "fill": "#000000"}},
        {"name": "dot", "pos": [0, -100], "size": [120, 120], "look": {"sprite": "dot"}},
        {"name": "checks", "pos": [0, 100], "size": [8, 8], "look": {"sprite": "checks"}})",
                             200, 356, R"(, "atlas": "atlas.json")");
    EXPECT_TRUE(reports.empty()) << reports.front();
    int edge = 0;
    // Covers the whole box of the dot, where one texel is stretched to 40 pixels and the blended
    // edge is wide. Halfway between red and clear green, unweighted mixing would give green 128 at
    // alpha 0.5, about 64 over black, far above the 2 allowed. The ASSERT stops at the first bad
    // pixel instead of reporting thousands.
    for (int y = -160; y < -40; ++y)
        for (int x = -60; x < 60; ++x) {
            const Rgb p = drawn.at(static_cast<float>(x), static_cast<float>(y));
            ASSERT_LE(p[1], 2) << "green from a clear texel bleeds into the sprite's edge at " << x << ", " << y;
            edge += p[0] > 20 && p[0] < 235;
        }
    EXPECT_GT(edge, 20) << "the dot's edge is smooth, between red and the black beneath";
    // The box covers 8×8 pixels, and the loop leaves out its outermost ring, where the edge could
    // blend with the black cover. Each pixel stands for 8×8 texels, half white and half black, so
    // their average is 127.5; a single texel would give 0 or 255. Adding 0.5 aims at pixel
    // centres, so that rounding can't slip to a neighbour.
    for (int y = 97; y < 103; ++y)
        for (int x = -3; x < 3; ++x) {
            const Rgb p = drawn.at(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            EXPECT_NEAR(p[0], 128, 24) << "a checkerboard eight times smaller is grey at " << x << ", " << y;
        }
}

TEST_F(RenderTest, RenderButtonsWithoutALookStillShowAndPlainObjectsDoNot) {
    const Drawn drawn = draw(R"(
        {"name": "buttonGo", "pos": [0, -100], "size": [120, 60], "onTap": "Go"},
        {"name": "imagePlain", "pos": [0, 100], "size": [120, 60]})");
    // The box spans y -130 to -70, so this point is just inside its top edge. The test leaves the
    // box's colour open and asks only that it isn't the background.
    EXPECT_NE(drawn.at(0, -128), (Rgb{16, 32, 48})) << "a button without a look is drawn as a box";
    EXPECT_EQ(drawn.at(0, 100), (Rgb{16, 32, 48})) << "an image without a look or colour draws nothing";
}

TEST_F(RenderTest, RenderNoticeShowsNearTheBottomOverTheScene) {
    Drawn drawn = draw(R"({"name": "cover", "size": [200, 356], "look": {"shape": "rect", "fill": "#ffffff"}})");
    // The notice is a separate pass over a finished frame, so it must come after draw().
    renderer.drawNotice(drawn.frame, drawn.scene->canvasSize(), "Copied");
    expectNear(drawn.at(0, -100), {255, 255, 255}, "the notice leaves the top alone");
    const Rgb box = drawn.at(-70, 135);
    EXPECT_LT(box[0], 100) << "a dark box lies near the bottom";
    int light = 0;
    // Scans one row across the notice. The box is darker than 100, so a value above 150 there
    // comes from the text.
    for (int x = -60; x < 60; ++x) light += drawn.at(static_cast<float>(x), 135)[0] > 150;
    EXPECT_GT(light, 3) << "the notice's text is drawn in the box";
}

// The engine draws a live surface only in frames where something changed.
TEST(RenderEngineTest, RenderIdleFramesDrawNothingAndClipsDrawUntilTheyEnd) {
    // A fixed language keeps the test independent of the machine's settings.
    class Quiet final : public SystemLanguage {
    public:
        Language current() const override { return Language::Other; }
    };
    const fs::path store = fs::temp_directory_path() / ("quorvane-render-idle-" + std::to_string(::getpid()));
    FileStore preferences(store, [](const std::string&) {});
    Quiet language;
    ControllerRegistry registry;
    Host host;
    Tracer tracer;
    Engine engine({QUORVANE_RENDER_FIXTURES, store, preferences, language, registry, host, tracer,
                   [](const std::string&) {}});
    ASSERT_FALSE(engine.loadScene("RenderScene").has_value());
    engine.setSurface(90, 160, true);
    // 0.125 is exact in binary, so four steps add up to exactly half a second and the frame counts
    // below can't drift through rounding.
    engine.frame(0.125);
    ASSERT_EQ(engine.framesDrawn(), 1u) << "the first frame of a scene is drawn";
    for (int i = 0; i < 10; ++i) engine.frame(0.125);
    EXPECT_EQ(engine.framesDrawn(), 1u) << "idle frames must not draw";

    engine.scene()->findAnimator("BoxAnimator")->setTrigger("Pulse");
    // Ten frames run well past the clip's end. The first four draw, taking the count from 1 to 5,
    // and the other six must add nothing.
    for (int i = 0; i < 10; ++i) engine.frame(0.125);
    EXPECT_EQ(engine.framesDrawn(), 5u) << "a half-second clip draws four frames at 0.125 s, then rests";
    EXPECT_EQ(engine.scene()->find("box")->pose(), Pose{}) << "the clip ends on its last key";

    engine.scene()->findAnimator("BoxAnimator")->setTrigger("Still");
    engine.frame(0.125);
    EXPECT_EQ(engine.framesDrawn(), 5u) << "an empty clip changes nothing";
    // Only the width changes, from 90 to 120; nothing in the scene moves, so the new size alone
    // must cause the draw.
    engine.setSurface(120, 160, true);
    engine.frame(0.125);
    EXPECT_EQ(engine.framesDrawn(), 6u) << "a new surface size is drawn";
    std::error_code error;
    fs::remove_all(store, error);
}

}  // namespace
}  // namespace quorvane::engine::render
