// What the screenshot shows and which file it replaces, seen by the host at
// the moment it writes the picture.

#include "tests/game/game_fixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvane::testing {
namespace {

// The hook runs before the real write, so it sees the old file, if there is one, and the scene as
// it stands at the capture.
class WatchingHost final : public engine::Host {
public:
    bool writeScreenshot(const std::filesystem::path& path, const engine::render::Framebuffer& frame) override {
        if (beforeWrite) beforeWrite(path);
        return Host::writeScreenshot(path, frame);
    }
    std::function<void(const std::filesystem::path&)> beforeWrite;
};

struct ShareFlow {
    std::string handler;
    std::string button;
    // True when imageMenu must be missing from the picture as well as the button.
    bool hidesMenu;
    std::vector<std::string> screen;  // what to show so that the button is on screen
};

class ShareTest : public GameTest {
protected:
    WatchingHost watchingHost;

    // Builds the engine with watchingHost as its host, so that every screenshot passes through the
    // hook.
    void SetUp() override {
        registerControllers(registry);
        engine = std::make_unique<engine::Engine>(engine::EngineConfig{
            QUORVANE_CONTENT_DIR, folder, store, language, registry, watchingHost, tracer,
            [this](const std::string& m) { reports.push_back(m); }});
    }

    struct Seen {
        int writesOverOldFile = 0;  // pictures written while the last one was still there
        std::vector<bool> buttonInPicture, menuInPicture;
        std::vector<std::string> sharedImages;
    };

    // Shares through a flow a few times, two frames each.
    Seen share(const ShareFlow& flow, int times) {
        Seen seen;
        // Visibility is read here, not after the share, because by then the button is back on
        // screen.
        watchingHost.beforeWrite = [&](const std::filesystem::path& path) {
            if (std::filesystem::exists(path)) ++seen.writesOverOldFile;
            seen.buttonInPicture.push_back(engine->scene()->find(flow.button)->visibleInHierarchy());
            seen.menuInPicture.push_back(engine->scene()->find("imageMenu")->visibleInHierarchy());
        };
        // Each trace line is a JSON object; those whose call is "share" carry the path of the
        // offered image.
        tracer.setSink([&](const std::string& line) {
            const auto event = nlohmann::json::parse(line);
            if (event.at("call") == "share") seen.sharedImages.push_back(event.at("image"));
        });
        for (int i = 0; i < times; ++i) {
            press(flow.handler);
            wait(2.0 / 60);
        }
        // Both callbacks refer to the local seen, so they must be removed before this function
        // returns.
        tracer.setSink({});
        watchingHost.beforeWrite = nullptr;
        return seen;
    }
};

TEST_F(ShareTest, PictureLeavesOutTheFlowsButtonAndReplacesTheLastOne) {
    const std::vector<ShareFlow> flows = {
        {"Share", "buttonShareMenu", true, {}},
        {"ShareClear", "buttonShareClear", false, {"imageGoal", "imageGoalButtons"}},
    };
    for (const ShareFlow& flow : flows) {
        SCOPED_TRACE(flow.handler);
        startGame();
        press("PushButtonMenu");
        for (const std::string& object : flow.screen) engine->scene()->find(object)->show();
        ASSERT_TRUE(engine->scene()->find(flow.button)->visibleInHierarchy()) << flow.button << " is on screen";

        // Three shares are needed because the first has no old picture to replace; the second and
        // third would find one if the flow didn't delete it.
        const Seen seen = share(flow, 3);
        EXPECT_EQ(seen.buttonInPicture, std::vector<bool>(3, false)) << "the share button is never in the picture";
        // "Share" hides the menu and expects false three times; "ShareClear" expects true three
        // times.
        EXPECT_EQ(seen.menuInPicture, std::vector<bool>(3, !flow.hidesMenu))
            << "mid-game the menu is left out of the picture; after an escape it stays";
        EXPECT_EQ(seen.writesOverOldFile, 0) << "each share deletes the last picture before its capture";
        EXPECT_EQ(seen.sharedImages, std::vector<std::string>(3, (folder / "image.png").string()))
            << "each share offers the picture once it is written";
        // Whatever was hidden for the picture must be visible again afterwards.
        EXPECT_TRUE(shown(flow.button));
        EXPECT_TRUE(shown("imageMenu"));
        // The next flow then starts without a picture left over from this one.
        std::filesystem::remove(folder / "image.png");
    }
}

}  // namespace
}  // namespace quorvane::testing
