/*
 * Drives a complete engine on small test scenes and checks bindings, touches, layout, delayed
 * calls, saves, texts and load errors. A controller class made for the tests is registered under
 * its name, used twice by the scene, and writes to one global log that tells the two instances
 * apart by their bound panel. Tests either run the fixture content as it stands or change a JSON
 * copy of its scene, write it to a temporary folder and start a new engine there. Time passes
 * through the frames a test asks for, and results are read from the log, the reports, the trace
 * and the drawn pixels.
 */
#include "engine/engine.h"
#include "engine/file_store.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace quorvane::engine {
namespace {

namespace fs = std::filesystem;

// Shared by all controller instances, which the engine creates and owns; SetUp empties it, so
// entries of one test do not reach the next.
std::vector<std::string> gLog;

// Each handler has one effect that a test can observe, or a few. Entries carry the name of the
// bound panel, \"panel\" for the first instance and \"panelB\" for the second.
class TestController final : public Behaviour<TestController> {
public:
    explicit TestController(const ControllerContext& context) : Behaviour(context) {}

    static std::span<const Method> methodTable() {
        // Later is a follow-up: invoke() may schedule it, but a scene that binds it to a button
        // fails to load, which the content test checks.
        static const Method methods[] = {
            {"Press", &TestController::Press, Access::Handler},
            {"Leave", &TestController::Leave, Access::Handler},
            {"CancelAll", &TestController::CancelAll, Access::Handler},
            {"Later", &TestController::Later, Access::FollowUp},
            {"Save", &TestController::Save, Access::Handler},
        };
        return methods;
    }
    std::vector<FieldSlot> fieldSlots() override {
        // The members are given by position: an object's address comes third, an animator's
        // fourth, hence the nullptr before LabelAnimator. The array slot also passes its length of
        // 2, and a scene array of another length fails the load.
        return {{"panel", FieldSlot::Kind::Object, &panel},
                {"label", FieldSlot::Kind::Object, &label},
                {"cover", FieldSlot::Kind::Object, &cover},
                {"LabelAnimator", FieldSlot::Kind::Animator, nullptr, &LabelAnimator},
                {"row", FieldSlot::Kind::ObjectArray, row.data(), nullptr, row.size()}};
    }
    // Uses panel without a check, so the fields must be bound before start() runs.
    void start() override { gLog.push_back("start " + std::string(panel->name())); }

    // Leaves three traces at once: a log entry, a posted sound and a call of Later that falls due
    // one second on.
    void Press() {
        gLog.push_back("Press " + std::string(panel->name()));
        post("Play_Click");
        invoke(&TestController::Later, 1.0);
    }
    // The switch waits until this handler has returned, but it is done by the time the tap that
    // caused it returns to the test.
    void Leave() { platform.scenes.loadScene("OtherScene"); }
    void CancelAll() { cancelInvoke(); }
    void Later() { gLog.push_back("Later " + std::string(panel->name())); }
    // As the game saves: the result of the flush is not looked at.
    void Save() {
        platform.store.setInt("P_Test", 1);
        platform.store.flush();
    }

    SceneObject* panel = nullptr;
    SceneObject* label = nullptr;
    SceneObject* cover = nullptr;
    Animator* LabelAnimator = nullptr;
    std::array<SceneObject*, 2> row{};
};

// The system language as a test sets it; counts how often it is asked.
class TestLanguage final : public SystemLanguage {
public:
    Language current() const override {
        ++asked;
        return now;
    }
    Language now = Language::Other;
    // Mutable, because current() is const in the interface and still has to count.
    mutable int asked = 0;
};

struct EngineTest : ::testing::Test {
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("quorvane-engine-test-" + std::to_string(::getpid()));
    // The store's own callback drops its messages, so they do not turn up in reports, where some
    // tests count the entries.
    FileStore store{folder / "store", [](const std::string&) {}};
    TestLanguage language;
    ControllerRegistry registry;
    Host host;
    Tracer tracer;
    std::vector<std::string> reports;
    std::unique_ptr<Engine> engine;

    // Starts an engine on the fixture content but loads no scene; each test loads its own, since
    // some change the content first.
    void SetUp() override {
        gLog.clear();
        // Scene files refer to the class by this string; a class name that is not registered fails
        // the load.
        registry.add("TestController", [](const ControllerContext& context) {
            return std::make_unique<TestController>(context);
        });
        start(fs::path(QUORVANE_TEST_FIXTURES) / "content");
    }
    void TearDown() override {
        // The engine goes first, so it no longer uses the folder when the folder is removed.
        engine.reset();
        fs::remove_all(folder);
    }
    // Replaces the running engine, and with it the loaded scene. The store, the tracer and the
    // collected reports belong to the fixture and carry over.
    void start(const fs::path& content) {
        engine = std::make_unique<Engine>(EngineConfig{content, folder, store, language, registry, host, tracer,
                                                       [this](const std::string& m) { reports.push_back(m); }});
    }
    void waitSeconds(double seconds) {
        // Steps of 0.1 s, cut down to whole frames: 0.9 gives 9 frames, 0.25 would give 2.
        for (int i = 0; i < static_cast<int>(seconds * 10); ++i) engine->frame(0.1);
    }
    // Parses the file anew at each call, so a test may change its copy freely. Tests address the
    // objects by position: 2 is panel, 3 is panelB, 4 the include that brings in label, 5 is
    // cover. Reordering the fixture's objects breaks them.
    static nlohmann::json fixtureScene() {
        std::ifstream in(fs::path(QUORVANE_TEST_FIXTURES) / "content" / "TestScene.json");
        return nlohmann::json::parse(in);
    }
    // A content folder whose TestScene is the one given, beside the fixture's fragments.
    fs::path contentWith(const nlohmann::json& scene) {
        const fs::path content = folder / "content";
        // The fragments are copied once per test; later calls replace only TestScene.json.
        // OtherScene is not copied, so a test on this folder cannot leave for it.
        if (!fs::exists(content / "TestScene")) {
            fs::create_directories(content);
            fs::copy(fs::path(QUORVANE_TEST_FIXTURES) / "content" / "TestScene", content / "TestScene");
        }
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before an engine reads it.
        std::ofstream(content / "TestScene.json") << scene.dump(2);
        return content;
    }
    const TestController& controller(std::size_t index) {
        // Casting to a reference throws when the controller at that place is of another class,
        // instead of giving a null pointer.
        return dynamic_cast<const TestController&>(engine->controller(index));
    }
};

TEST_F(EngineTest, BindsFieldsArraysAnimatorsAndPerInstanceRenames) {
    // loadScene returns an error, if any; an empty result means the scene is running.
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    EXPECT_EQ(gLog, (std::vector<std::string>{"start panel", "start panelB"}))
        << "controllers start in scene order, each with its own binding";
    const TestController& main = controller(0);
    EXPECT_EQ(main.label->name(), "label");
    EXPECT_EQ(main.LabelAnimator->name(), "LabelAnimator");
    EXPECT_EQ(main.row[0]->name(), "panel");
    EXPECT_EQ(main.row[1]->name(), "panelB");
    EXPECT_TRUE(reports.empty());
}

TEST_F(EngineTest, TapsReachTheTopmostButtonUnlessACoverLiesAbove) {
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    // Points are in canvas units measured from the centre, with y growing downwards: panelB lies
    // 500 below the middle, panel 500 above it.
    TapResult result = engine->tap({0, 500});
    EXPECT_EQ(result.button, "panelB");
    EXPECT_EQ(gLog.back(), "Press panelB") << "a button runs its handler on the controller it names";

    // The label's handler is Leave, so this tap also ends the scene; the next part has to load
    // TestScene again.
    result = engine->tap({300, 0});
    EXPECT_EQ(result.button, "label") << "a child's area is placed relative to its parent";
    EXPECT_EQ(engine->scene()->name(), "OtherScene");

    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    engine->scene()->find("cover")->show();
    // Without the cover this point would press panel. The cover's name is reported, but as a
    // swallowed touch, not as a press.
    result = engine->tap({0, -500});
    EXPECT_EQ(result.hit.kind, HitResult::Kind::Swallowed);
    EXPECT_EQ(result.button, "cover");
    // The cover has to go as well: left on, it would swallow the tap, and the result would say
    // nothing about the hidden group.
    engine->scene()->find("group")->hide();
    engine->scene()->find("cover")->hide();
    result = engine->tap({300, 0});
    EXPECT_EQ(result.hit.kind, HitResult::Kind::Nothing) << "a child of a hidden parent takes no touch";

    // The canvas is 2000 high, so its lower edge is at 1000 and the button now lies wholly or
    // partly beyond it, with its centre outside.
    engine->scene()->find("panelB")->setLocalPosition({0, 1100});
    result = engine->tap({0, 1100});
    EXPECT_EQ(result.hit.kind, HitResult::Kind::Nothing)
        << "a touch beside the canvas reaches nothing, even a button placed off it";
}

// A tall screen grows the canvas up to the scene's tallest: objects keep to
// the edge they are anchored to, a filling one grows, touches reach them
// where they are drawn, and a button takes touches over the scene's least
// touch box even when it is drawn smaller.
TEST_F(EngineTest, ATallScreenGrowsTheCanvasAndKeepsObjectsToTheirEdges) {
    nlohmann::json scene = fixtureScene();
    scene["tallest"] = 2400;
    scene["touchMinimum"] = 300;
    scene["objects"][2]["anchor"] = "top";     // panel, 500 below the top
    scene["objects"][3]["anchor"] = "bottom";  // panelB, 500 above the bottom
    scene["objects"][5]["anchor"] = "fill";    // cover
    scene["objects"].push_back({{"name", "dot"}, {"pos", {-300, 0}}, {"size", {40, 40}}, {"onTap", "Press"}});
    start(contentWith(scene));
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    Scene& running = *engine->scene();
    struct Case {
        int width, height;
        float canvasHeight;
    };
    // The same shape, a taller one, and one taller than the scene allows.
    for (const Case c : {Case{500, 1000, 2000}, Case{500, 1100, 2200}, Case{500, 1500, 2400}}) {
        // The canvas is 1000 wide, so a surface 500 wide draws two units per pixel. Height 1100
        // gives 2200 units, and height 1500 would give 3000 but stops at the scene's tallest,
        // 2400.
        engine->setSurface(c.width, c.height, false);
        EXPECT_EQ(running.canvasSize().y, c.canvasHeight) << c.height;
        // Half of the growth goes to each side of the centre. At 2200 the extra is 200: the top
        // edge moves from -1000 to -1100 and panel from -500 to -600, still 500 below the edge,
        // while panelB moves to 600.
        const float extra = c.canvasHeight - 2000;
        EXPECT_EQ(running.find("panel")->worldRect().centre.y, -500 - extra / 2) << c.height;
        EXPECT_EQ(running.find("panelB")->worldRect().centre.y, 500 + extra / 2) << c.height;
        EXPECT_EQ(running.find("cover")->worldRect().size.y, c.canvasHeight) << c.height;
        EXPECT_EQ(engine->tap({0, -500 - extra / 2}).button, "panel") << c.height;
        EXPECT_TRUE(running.onCanvas({0, running.canvasSize().y / 2 - 1})) << c.height;
    }
    // The dot is drawn 40 wide, but the least touch box of 300 reaches 150 to each side of its
    // centre at (-300, 0). An offset of 140 is inside, one of 160 outside.
    EXPECT_EQ(engine->tap({-300 - 140, 140}).button, "dot") << "a small button takes touches over the least touch box";
    EXPECT_EQ(engine->tap({-300 - 160, 0}).hit.kind, HitResult::Kind::Nothing);
}

// A wall that fills downward keeps what hangs on it to its top (its
// children's anchor), its floor reaches down with it, and a child that names
// its own anchor keeps to that edge.
TEST_F(EngineTest, AGrowingWallKeepsItsChildrenToTheAnchorItGivesThem) {
    nlohmann::json scene = fixtureScene();
    scene["tallest"] = 2400;
    // The wall spans -1000 to 600 on the plain canvas. Children are placed from its centre at
    // -200: the picture at -600, the floor from 200 to 600, the arrow at 500.
    scene["objects"].push_back(
        {{"name", "wall"}, {"anchor", "fill"}, {"childAnchor", "top"}, {"pos", {0, -200}}, {"size", {1000, 1600}},
         {"children",
          {{{"name", "picture"}, {"pos", {0, -400}}, {"size", {200, 200}}},
           {{"name", "floor"}, {"anchor", "fill"}, {"pos", {0, 600}}, {"size", {1000, 400}}},
           {{"name", "arrow"}, {"anchor", "bottom"}, {"pos", {0, 700}}, {"size", {100, 100}}, {"onTap", "Press"}}}}});
    start(contentWith(scene));
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    Scene& running = *engine->scene();
    for (const float canvasHeight : {2000.0f, 2400.0f}) {
        engine->setSurface(500, static_cast<int>(canvasHeight / 2), false);
        ASSERT_EQ(running.canvasSize().y, canvasHeight);
        // At 2400 the extra is 400. The wall then spans -1200 to 800, the picture moves up to
        // -800, the floor runs from 0 to 800 and the arrow sits at 700, 100 above the foot as
        // before.
        const float extra = canvasHeight - 2000;
        const Rect wall = running.find("wall")->worldRect();
        EXPECT_EQ(wall.centre.y - wall.size.y / 2, -running.canvasSize().y / 2) << "the wall keeps to the top";
        EXPECT_EQ(wall.size.y, 1600 + extra);
        EXPECT_EQ(running.find("picture")->worldRect().centre.y, -600 - extra / 2) << "kept where it hangs";
        const Rect floor = running.find("floor")->worldRect();
        EXPECT_EQ(floor.centre.y - floor.size.y / 2, 200 - extra / 2) << "the floor starts where it did";
        EXPECT_EQ(floor.centre.y + floor.size.y / 2, wall.centre.y + wall.size.y / 2) << "and reaches the wall's foot";
        EXPECT_EQ(running.find("arrow")->worldRect().centre.y, 500 + extra / 2) << "kept to the foot";
    }
}

// An object for narrow screens stands only where the canvas would be drawn
// narrower than the scene's narrowest: a phone held sideways, not a large
// window or a dense screen of the same shape.
TEST_F(EngineTest, ANarrowScreenShowsWhatIsMadeForIt) {
    nlohmann::json scene = fixtureScene();
    scene["narrowest"] = 300;
    scene["objects"].push_back({{"name", "turn"}, {"screen", "narrow"}, {"size", {1000, 2000}}, {"blocksTouch", true}});
    start(contentWith(scene));
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    struct Case {
        int width, height;
        float pixelsPerPoint;
        bool narrow;
    };
    for (const Case c : {Case{500, 1000, 1, false}, Case{1000, 500, 1, true}, Case{2400, 1400, 1, false},
                         Case{1000, 500, 0.5f, false}, Case{2000, 1000, 4, true}}) {
        // The canvas is half as wide as high, so 1000x500 draws it 250 wide, below the limit of
        // 300. At 0.5 pixels per point the same 250 pixels are 500 points and wide enough.
        // 2000x1000 at 4 draws 500 pixels, which is 125 points, and is narrow again.
        engine->setSurface(c.width, c.height, false, c.pixelsPerPoint);
        EXPECT_EQ(engine->scene()->find("turn")->visibleInHierarchy(), c.narrow) << c.width << "x" << c.height;
        // The object blocks touches, so it must swallow the tap where it stands. Elsewhere the
        // same tap has to get past it, which shows that a left-out object takes no touches either.
        EXPECT_EQ(engine->tap({0, -500}).hit.kind == HitResult::Kind::Swallowed, c.narrow) << c.width << "x" << c.height;
    }
}

// A flow places its children that show something from its first cell on,
// row by row, and leaves the others out of drawing and touch.
TEST_F(EngineTest, AFlowPlacesWhatIsShownFromTheFirstCell) {
    nlohmann::json scene = fixtureScene();
    nlohmann::json slots = nlohmann::json::array();
    // A slot has no picture or text of its own; it shows something only through its icon, and all
    // icons start hidden.
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        slots.push_back({{"name", "slot" + n}, {"pos", {0, 0}}, {"size", {100, 100}},
                         {"children", {{{"name", "icon" + n}, {"shown", false}, {"size", {100, 100}}, {"onTap", "Press"}}}}});
    }
    scene["objects"].push_back({{"name", "bar"}, {"pos", {0, 800}},
                                {"flow", {{"columns", 2}, {"step", {200, 150}}, {"first", {-100, 0}}}},
                                {"children", slots}});
    start(contentWith(scene));
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    Scene& running = *engine->scene();
    // The shown icons take the cells in child order, skipping slots 0 and 3. Cells start at (-100,
    // 800), the bar's position plus the first offset; the next is 200 to the right, and the third
    // wraps to a row 150 lower.
    for (const char* name : {"icon1", "icon2", "icon4"}) running.find(name)->show();
    const auto at = [&](const char* name) { return running.find(name)->worldRect().centre; };
    EXPECT_EQ(at("icon1"), (Vec2{-100, 800}));
    EXPECT_EQ(at("icon2"), (Vec2{100, 800}));
    EXPECT_EQ(at("icon4"), (Vec2{-100, 950})) << "the third shown child starts the second row";
    // The slot's own switch is still on. It gets no cell because nothing inside it is shown.
    EXPECT_FALSE(running.find("slot0")->placed());
    EXPECT_FALSE(running.find("icon3")->visibleInHierarchy());
    EXPECT_EQ(engine->tap({-100, 800}).button, "icon1");
    // Hiding one icon moves the later ones up at once, for touches too: icon2 takes the first cell
    // and icon4 the second, without a frame in between.
    running.find("icon1")->hide();
    EXPECT_EQ(at("icon2"), (Vec2{-100, 800})) << "what follows a used item moves up a cell";
    EXPECT_EQ(engine->tap({100, 800}).button, "icon4");
}

// A touch that does nothing shows where it landed for a moment, and only
// shows it: nothing is traced, heard or changed beyond what the tap itself
// traces.
TEST_F(EngineTest, ATouchThatDoesNothingLeavesAFadingRing) {
    std::vector<std::string> lines;
    tracer.setSink([&](const std::string& line) { lines.push_back(line); });
    nlohmann::json scene = fixtureScene();
    // No call of its controller is pending when this button is tapped, so its handler runs but
    // cancels nothing and changes nothing.
    scene["objects"].push_back({{"name", "idle"}, {"pos", {-300, 800}}, {"size", {200, 200}}, {"onTap", "CancelAll"}});
    start(contentWith(scene));
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    engine->setSurface(500, 1000, true);
    struct Case {
        const char* what;
        Vec2 point;
        bool marked;
    };
    const Case cases[] = {
        {"on no button", {-400, -900}, true},
        {"on a button whose handler changes nothing", {-300, 800}, true},
        {"on a button whose handler posts a sound and schedules a call", {0, 500}, false},
        {"beside the canvas", {0, 1100}, false},
    };
    for (const Case& c : cases) {
        // Lets the ring of the previous case fade, so that a mark found below belongs to this tap.
        waitSeconds(1);
        engine->clearSoundLog();
        lines.clear();
        const std::uint64_t drawn = engine->framesDrawn();
        engine->tap(c.point);
        EXPECT_EQ(engine->touchMark().has_value(), c.marked) << c.what;
        // The checks below concern the ring and its fading, so cases that leave none end here.
        if (!c.marked) continue;
        EXPECT_EQ(engine->touchMark()->first, c.point) << c.what;
        EXPECT_TRUE(engine->soundLog().empty()) << c.what;
        // Picks out the tap on no button, the only marked point above the middle. The tap on the
        // idle button may trace its handler.
        if (c.point.y < 0) {
            EXPECT_TRUE(lines.empty()) << c.what << ": a touch on nothing is not traced";
        }
        // Drops what the tap itself has traced, so the check at the end sees only lines from the
        // frames that draw and fade the ring.
        lines.clear();
        engine->frame(0.1);
        EXPECT_GT(engine->framesDrawn(), drawn) << c.what << ": the ring is drawn";
        waitSeconds(0.5);
        EXPECT_FALSE(engine->touchMark().has_value()) << c.what << ": the ring fades";
        // The count of drawn frames must now stand still, although frame() goes on being called:
        // an unchanged picture is not drawn again.
        const std::uint64_t faded = engine->framesDrawn();
        engine->frame(0.1);
        EXPECT_EQ(engine->framesDrawn(), faded) << c.what << ": once gone nothing more is drawn";
        EXPECT_TRUE(lines.empty()) << c.what << ": the ring is not traced: " << (lines.empty() ? "" : lines.front());
    }
}

TEST_F(EngineTest, DelayedCallsRunOnTheirOwnControllerAndEndWithTheScene) {
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    // callHandler reaches the first controller, the tap on panelB the second, so each has one call
    // of Later pending.
    ASSERT_TRUE(engine->callHandler("Press"));
    engine->tap({0, 500});
    waitSeconds(0.9);
    // The four entries are two starts and two presses.
    EXPECT_EQ(gLog.size(), 4u) << "nothing is due before 1 s";
    waitSeconds(0.2);
    // Both calls are due by 1.1 s, and the one scheduled first runs first.
    EXPECT_EQ(std::vector<std::string>(gLog.end() - 2, gLog.end()),
              (std::vector<std::string>{"Later panel", "Later panelB"}));

    // Schedules a new call, which is still pending when the next tap changes the scene. The two
    // seconds that follow would be ample for it to run.
    engine->callHandler("Press");
    engine->tap({300, 0});  // leaves for OtherScene
    waitSeconds(2);
    EXPECT_NE(gLog.back(), "Later panel") << "a scene change drops the old scene's pending calls";
    EXPECT_TRUE(engine->scheduler().pending().empty());
}

TEST_F(EngineTest, CancelAllTouchesOnlyTheCallingController) {
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    engine->callHandler("Press");   // first controller
    engine->tap({0, 500});          // second controller
    engine->callHandler("CancelAll");  // first controller's own calls only
    // Passes the one second after which both calls would have run; only the second controller's
    // may remain.
    waitSeconds(1.5);
    EXPECT_EQ(gLog.back(), "Later panelB");
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "Later panel"), 0);
}

TEST_F(EngineTest, MisusesAreReportedOnceAndIgnored) {
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    SceneNode& panel = *engine->scene()->find("panel");
    // Picture 2 is the last one panel has; the content test below uses 3 as the first index beyond
    // the list. The refused calls must leave 2 in place.
    panel.setPicture(2);
    panel.setPicture(7);
    panel.setPicture(7);
    EXPECT_EQ(panel.picture(), 2);
    engine->scene()->findAnimator("LabelAnimator")->setTrigger("Missing");
    // Three wrong calls make two reports, as the repeated picture 7 counts once. The assertion is
    // fatal because the next lines index into the list.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("panel has no picture 7"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("no clip for trigger Missing"), std::string::npos) << reports[1];
}

TEST_F(EngineTest, ContentFaultsFailTheLoadNamingFileAndObject) {
    const nlohmann::json good = fixtureScene();
    struct Case {
        const char* what;
        // Puts a single fault into a copy of the good scene. The load must fail with a message
        // that holds messagePart and also names the file.
        std::function<void(nlohmann::json&)> damage;
        const char* messagePart;
    };
    const Case cases[] = {
        {"field without object", [](nlohmann::json& s) { s["objects"].erase(4); },
         "field label of TestController has no object label"},
        {"include leaving the folder", [](nlohmann::json& s) { s["objects"][4]["include"] = "../x.json"; },
         "include ../x.json: only files inside the scene's folder"},
        {"missing fragment", [](nlohmann::json& s) { s["objects"][4]["include"] = "TestScene/none.json"; },
         "include TestScene/none.json"},
        {"unknown handler", [](nlohmann::json& s) { s["objects"][2]["onTap"] = "Nope"; },
         "button panel names handler Nope"},
        {"follow-up bound to a button", [](nlohmann::json& s) { s["objects"][2]["onTap"] = "Later"; },
         "button panel names handler Later"},
        {"unknown controller id", [](nlohmann::json& s) { s["objects"][3]["onTap"]["controller"] = "third"; },
         "names controller \"third\""},
        {"unknown class", [](nlohmann::json& s) { s["controllers"][1]["class"] = "Nobody"; },
         "has unknown class Nobody"},
        {"array of the wrong length", [](nlohmann::json& s) { s["arrays"]["row"].erase(1); },
         "array row has 1 objects, the field takes 2"},
        {"misspelt key", [](nlohmann::json& s) { s["objects"][5]["shwon"] = true; },
         "object cover: unknown key \"shwon\""},
        {"name used twice", [](nlohmann::json& s) { s["objects"][1]["name"] = "Manager"; },
         "object Manager: the name is used twice"},
        {"picture beyond the list", [](nlohmann::json& s) { s["objects"][2]["picture"] = 3; },
         "object panel: \"picture\" must be an index"},
        {"scene named otherwise", [](nlohmann::json& s) { s["scene"] = "Elsewhere"; },
         "holds scene \"Elsewhere\""},
        {"text of a language left out",
         [](nlohmann::json& s) { s["objects"][2]["text"] = {{"ja", "パネル"}, {"en", "Panel"}}; },
         "object panel: \"text\" lacks \"ko\""},
        {"text of a language the game does not speak",
         [](nlohmann::json& s) { s["objects"][2]["text"] = {{"ja", "a"}, {"ko", "b"}, {"en", "c"}, {"fr", "d"}}; },
         "object panel: \"text\": unknown key \"fr\""},
        {"text of a language that is not a text",
         [](nlohmann::json& s) { s["objects"][2]["text"] = {{"ja", "a"}, {"ko", 3}, {"en", "c"}}; },
         "object panel: \"text\": \"ko\" must be a text"},
        {"text that is neither a text nor one per language", [](nlohmann::json& s) { s["objects"][2]["text"] = 7; },
         "object panel: \"text\" must be a text or"},
        {"canvas that may not grow to its own height", [](nlohmann::json& s) { s["tallest"] = 1500; },
         "\"tallest\" must not be less than"},
        {"anchor of no known edge", [](nlohmann::json& s) { s["objects"][2]["anchor"] = "left"; },
         "object panel: \"anchor\" must be centre, top, bottom or fill"},
        {"children's anchor of no known edge", [](nlohmann::json& s) { s["objects"][2]["childAnchor"] = "up"; },
         "object panel: \"childAnchor\" must be centre, top, bottom or fill"},
        {"touch size on what takes no touch", [](nlohmann::json& s) { s["objects"][5]["touchSize"] = {300, 300}; },
         "object cover: \"touchSize\" belongs to a button"},
        {"flow without columns", [](nlohmann::json& s) { s["objects"][2]["flow"] = {{"step", {10, 10}}}; },
         "object panel: \"flow\": \"columns\" must be a whole number"},
        {"screen of no known shape", [](nlohmann::json& s) { s["objects"][2]["screen"] = "square"; },
         "object panel: \"screen\" must be any, wide or narrow"},
    };
    for (const Case& c : cases) {
        // Starts again from the undamaged scene, so faults do not add up and each message can be
        // traced to its own case.
        nlohmann::json scene = good;
        c.damage(scene);
        start(contentWith(scene));
        const auto error = engine->loadScene("TestScene");
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_NE(error->message.find("TestScene.json"), std::string::npos) << c.what << ": " << error->message;
        EXPECT_NE(error->message.find(c.messagePart), std::string::npos) << c.what << ": " << error->message;
        // The engine is new in each case, so a scene found here could only come from the failed
        // load.
        EXPECT_EQ(engine->scene(), nullptr) << c.what;
    }

    const fs::path content = folder / "content";
    std::ofstream(content / "TestScene.json") << "{\n  \"scene\": \"TestScene\",\n  \"objects\": [\n";
    start(content);
    const auto error = engine->loadScene("TestScene");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message.find("not valid JSON"), std::string::npos) << error->message;
    EXPECT_NE(error->message.find("line 4"), std::string::npos) << "the parser's position is kept: " << error->message;

    start(content);
    // The file one folder up is not looked for: the name itself is refused as unknown.
    const auto unknown = engine->loadScene("../TestScene");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_NE(unknown->message.find("unknown scene"), std::string::npos) << "a scene name is never a path";
}

TEST_F(EngineTest, AFailedSaveShowsANoticeUntilASaveSucceeds) {
    ASSERT_FALSE(engine->loadScene("TestScene"));
    engine->setSurface(90, 160, true);
    engine->frame(0.1);
    // A copy of the pixels, since later frames draw into the framebuffer; it is the picture the
    // room must return to.
    const std::vector<std::uint8_t> room = engine->framebuffer().pixels;
    const std::uint64_t drawn = engine->framesDrawn();

    // A file where the store's folder should be: the flush fails.
    fs::create_directories(folder);
    // Works only while the store's folder does not exist yet, that is before the first successful
    // save of the test; a folder of that name would keep this file from being created.
    std::ofstream(folder / "store") << "in the way\n";
    ASSERT_TRUE(engine->callHandler("Save"));
    engine->frame(0.1);
    EXPECT_TRUE(engine->savesFailing());
    EXPECT_EQ(engine->failedSaves(), 1u);
    EXPECT_GT(engine->framesDrawn(), drawn) << "the notice must be drawn at once, though the room did not change";
    // The scene has not changed, so a difference in pixels can only come from the notice.
    EXPECT_NE(engine->framebuffer().pixels, room) << "no notice over the room";
    // A second failure in a row must be counted again, not merged with the first.
    ASSERT_TRUE(engine->callHandler("Save"));
    engine->frame(0.1);
    EXPECT_EQ(engine->failedSaves(), 2u);

    // With the obstacle gone, the next flush can create its folder and succeed.
    fs::remove(folder / "store");
    ASSERT_TRUE(engine->callHandler("Save"));
    engine->frame(0.1);
    EXPECT_FALSE(engine->savesFailing());
    EXPECT_EQ(engine->framebuffer().pixels, room) << "the notice outlived a save that succeeded";
    // Reads the file itself instead of asking the store, whose values in memory would be there
    // even after a failed flush.
    EXPECT_EQ(FileStore::read(folder / "store", {}).at("P_Test"), 1);
}

TEST_F(EngineTest, TextsPerLanguageStartInTheLanguageAskedAtEachLoad) {
    nlohmann::json scene = fixtureScene();
    // Panel gets one text per language and panelB a plain one, so the same load shows both kinds
    // side by side.
    scene["objects"][2]["text"] = {{"ja", "はい"}, {"ko", "예"}, {"en", "Yes"}};
    scene["objects"][3]["text"] = "1/2";
    start(contentWith(scene));

    struct Case {
        Language language;
        const char* panel;
    };
    for (const Case c : {Case{Language::Japanese, "はい"}, Case{Language::Korean, "예"}, Case{Language::Other, "Yes"}}) {
        // Set before the load, because the text is chosen then. The count starts at zero for each
        // case, so an answer kept from an earlier load would be noticed.
        language.now = c.language;
        language.asked = 0;
        ASSERT_FALSE(engine->loadScene("TestScene").has_value());
        EXPECT_GE(language.asked, 1) << "the language is asked at the load";
        EXPECT_EQ(engine->scene()->find("panel")->text(), c.panel);
        EXPECT_EQ(engine->scene()->find("panelB")->text(), "1/2") << "a plain text is the same in every language";
        EXPECT_EQ(engine->scene()->find("label")->text(), "hello");
    }

    // From here on the text is the controller's: changing the language must not bring the scene's
    // text back while the scene runs.
    engine->scene()->find("panel")->setText("Later");
    language.now = Language::Japanese;
    EXPECT_EQ(engine->scene()->find("panel")->text(), "Later")
        << "a controller's text stays until the next load, whatever the language does";
    // A new load builds the texts from the content again, so the text set above is gone and the
    // language of this moment counts.
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    EXPECT_EQ(engine->scene()->find("panel")->text(), "はい");
}

}  // namespace
}  // namespace quorvane::engine
