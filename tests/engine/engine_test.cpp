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

std::vector<std::string> gLog;

class TestController final : public Behaviour<TestController> {
public:
    explicit TestController(const ControllerContext& context) : Behaviour(context) {}

    static std::span<const Method> methodTable() {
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
        return {{"panel", FieldSlot::Kind::Object, &panel},
                {"label", FieldSlot::Kind::Object, &label},
                {"cover", FieldSlot::Kind::Object, &cover},
                {"LabelAnimator", FieldSlot::Kind::Animator, nullptr, &LabelAnimator},
                {"row", FieldSlot::Kind::ObjectArray, row.data(), nullptr, row.size()}};
    }
    void start() override { gLog.push_back("start " + std::string(panel->name())); }

    void Press() {
        gLog.push_back("Press " + std::string(panel->name()));
        post("Play_Click");
        invoke(&TestController::Later, 1.0);
    }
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
    mutable int asked = 0;
};

struct EngineTest : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("quorvane-engine-test-" + std::to_string(::getpid()));
    FileStore store{folder / "store", [](const std::string&) {}};
    TestLanguage language;
    ControllerRegistry registry;
    Host host;
    Tracer tracer;
    std::vector<std::string> reports;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        gLog.clear();
        registry.add("TestController", [](const ControllerContext& context) {
            return std::make_unique<TestController>(context);
        });
        start(fs::path(QUORVANE_TEST_FIXTURES) / "content");
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(folder);
    }
    void start(const fs::path& content) {
        engine = std::make_unique<Engine>(EngineConfig{content, folder, store, language, registry, host, tracer,
                                                       [this](const std::string& m) { reports.push_back(m); }});
    }
    void waitSeconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 10); ++i) engine->frame(0.1);
    }
    static nlohmann::json fixtureScene() {
        std::ifstream in(fs::path(QUORVANE_TEST_FIXTURES) / "content" / "TestScene.json");
        return nlohmann::json::parse(in);
    }
    // A content folder whose TestScene is the one given, beside the fixture's fragments.
    fs::path contentWith(const nlohmann::json& scene) {
        const fs::path content = folder / "content";
        if (!fs::exists(content / "TestScene")) {
            fs::create_directories(content);
            fs::copy(fs::path(QUORVANE_TEST_FIXTURES) / "content" / "TestScene", content / "TestScene");
        }
        std::ofstream(content / "TestScene.json") << scene.dump(2);
        return content;
    }
    const TestController& controller(std::size_t index) {
        return dynamic_cast<const TestController&>(engine->controller(index));
    }
};

TEST_F(EngineTest, BindsFieldsArraysAnimatorsAndPerInstanceRenames) {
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
    TapResult result = engine->tap({0, 500});
    EXPECT_EQ(result.button, "panelB");
    EXPECT_EQ(gLog.back(), "Press panelB") << "a button runs its handler on the controller it names";

    result = engine->tap({300, 0});
    EXPECT_EQ(result.button, "label") << "a child's area is placed relative to its parent";
    EXPECT_EQ(engine->scene()->name(), "OtherScene");

    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    engine->scene()->find("cover")->show();
    result = engine->tap({0, -500});
    EXPECT_EQ(result.hit.kind, HitResult::Kind::Swallowed);
    EXPECT_EQ(result.button, "cover");
    engine->scene()->find("group")->hide();
    engine->scene()->find("cover")->hide();
    result = engine->tap({300, 0});
    EXPECT_EQ(result.hit.kind, HitResult::Kind::Nothing) << "a child of a hidden parent takes no touch";

    engine->scene()->find("panelB")->setLocalPosition({0, 1100});
    result = engine->tap({0, 1100});
    EXPECT_EQ(result.hit.kind, HitResult::Kind::Nothing)
        << "a touch beside the canvas reaches nothing, even a button placed off it";
}

TEST_F(EngineTest, DelayedCallsRunOnTheirOwnControllerAndEndWithTheScene) {
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    ASSERT_TRUE(engine->callHandler("Press"));
    engine->tap({0, 500});
    waitSeconds(0.9);
    EXPECT_EQ(gLog.size(), 4u) << "nothing is due before 1 s";
    waitSeconds(0.2);
    EXPECT_EQ(std::vector<std::string>(gLog.end() - 2, gLog.end()),
              (std::vector<std::string>{"Later panel", "Later panelB"}));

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
    waitSeconds(1.5);
    EXPECT_EQ(gLog.back(), "Later panelB");
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "Later panel"), 0);
}

TEST_F(EngineTest, MisusesAreReportedOnceAndIgnored) {
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    SceneNode& panel = *engine->scene()->find("panel");
    panel.setPicture(2);
    panel.setPicture(7);
    panel.setPicture(7);
    EXPECT_EQ(panel.picture(), 2);
    engine->scene()->findAnimator("LabelAnimator")->setTrigger("Missing");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("panel has no picture 7"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("no clip for trigger Missing"), std::string::npos) << reports[1];
}

TEST_F(EngineTest, ContentFaultsFailTheLoadNamingFileAndObject) {
    const nlohmann::json good = fixtureScene();
    struct Case {
        const char* what;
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
    };
    for (const Case& c : cases) {
        nlohmann::json scene = good;
        c.damage(scene);
        start(contentWith(scene));
        const auto error = engine->loadScene("TestScene");
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_NE(error->message.find("TestScene.json"), std::string::npos) << c.what << ": " << error->message;
        EXPECT_NE(error->message.find(c.messagePart), std::string::npos) << c.what << ": " << error->message;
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
    const auto unknown = engine->loadScene("../TestScene");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_NE(unknown->message.find("unknown scene"), std::string::npos) << "a scene name is never a path";
}

TEST_F(EngineTest, AFailedSaveShowsANoticeUntilASaveSucceeds) {
    ASSERT_FALSE(engine->loadScene("TestScene"));
    engine->setSurface(90, 160, true);
    engine->frame(0.1);
    const std::vector<std::uint8_t> room = engine->framebuffer().pixels;
    const std::uint64_t drawn = engine->framesDrawn();

    // A file where the store's folder should be: the flush fails.
    fs::create_directories(folder);
    std::ofstream(folder / "store") << "in the way\n";
    ASSERT_TRUE(engine->callHandler("Save"));
    engine->frame(0.1);
    EXPECT_TRUE(engine->savesFailing());
    EXPECT_EQ(engine->failedSaves(), 1u);
    EXPECT_GT(engine->framesDrawn(), drawn) << "the notice must be drawn at once, though the room did not change";
    EXPECT_NE(engine->framebuffer().pixels, room) << "no notice over the room";
    ASSERT_TRUE(engine->callHandler("Save"));
    engine->frame(0.1);
    EXPECT_EQ(engine->failedSaves(), 2u);

    fs::remove(folder / "store");
    ASSERT_TRUE(engine->callHandler("Save"));
    engine->frame(0.1);
    EXPECT_FALSE(engine->savesFailing());
    EXPECT_EQ(engine->framebuffer().pixels, room) << "the notice outlived a save that succeeded";
    EXPECT_EQ(FileStore::read(folder / "store", {}).at("P_Test"), 1);
}

TEST_F(EngineTest, TextsPerLanguageStartInTheLanguageAskedAtEachLoad) {
    nlohmann::json scene = fixtureScene();
    scene["objects"][2]["text"] = {{"ja", "はい"}, {"ko", "예"}, {"en", "Yes"}};
    scene["objects"][3]["text"] = "1/2";
    start(contentWith(scene));

    struct Case {
        Language language;
        const char* panel;
    };
    for (const Case c : {Case{Language::Japanese, "はい"}, Case{Language::Korean, "예"}, Case{Language::Other, "Yes"}}) {
        language.now = c.language;
        language.asked = 0;
        ASSERT_FALSE(engine->loadScene("TestScene").has_value());
        EXPECT_GE(language.asked, 1) << "the language is asked at the load";
        EXPECT_EQ(engine->scene()->find("panel")->text(), c.panel);
        EXPECT_EQ(engine->scene()->find("panelB")->text(), "1/2") << "a plain text is the same in every language";
        EXPECT_EQ(engine->scene()->find("label")->text(), "hello");
    }

    engine->scene()->find("panel")->setText("Later");
    language.now = Language::Japanese;
    EXPECT_EQ(engine->scene()->find("panel")->text(), "Later")
        << "a controller's text stays until the next load, whatever the language does";
    ASSERT_FALSE(engine->loadScene("TestScene").has_value());
    EXPECT_EQ(engine->scene()->find("panel")->text(), "はい");
}

}  // namespace
}  // namespace quorvane::engine
