// The menu's handlers, each as the exact sequence of platform calls it makes
// (a save would show as one), with the two sound-level targets as they stand
// when each sound is posted.

#include "tests/game/game_fixture.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quorvane::testing {
namespace {

// The mix targets of the game controller.
class MixReader final : public StateVisitor {
public:
    void integer(std::string_view, std::string_view, long long) override {}
    void integers(std::string_view, std::string_view, std::span<const int>) override {}
    // Called for each number a controller describes. It keeps the two targets by name and passes
    // over the rest.
    void number(std::string_view, std::string_view name, double value) override {
        if (name == "volMasterBGMrtpcA") music = value;
        if (name == "volMasterSErtpcA") effects = value;
    }
    void text(std::string_view, std::string_view, std::string_view) override {}
    // -1 is no valid level, so a target that was never reported cannot be mistaken for 0, which
    // means switched off.
    double music = -1, effects = -1;
};

class MenuTest : public GameTest {
protected:
    // What one press does, as "show X", "hide X", "url LINK", "load SCENE" and
    // "sound EVENT music/effects"; the 33 hides of the item close-ups read as
    // one "hide close-ups". Recording ends with a scene load.
    std::vector<std::string> record(const std::string& before, const std::string& handler) {
        // Pressed before the sink is set, so its own calls do not appear in the recording.
        if (!before.empty()) press(before);
        std::vector<std::string> calls;
        bool recording = true;
        tracer.setSink([&](const std::string& line) {
            // After a scene load the new scene makes calls of its own, which are not part of what
            // the handler did.
            if (!recording) return;
            const auto event = nlohmann::json::parse(line);
            const std::string call = event.at("call");
            std::string entry;
            if (call == "show" || call == "hide") {
                const std::string object = event.at("object");
                // All close-up buttons share one label, but show and hide stay apart because the
                // call is part of the entry.
                entry = call + " " + (object.starts_with("buttonCItemIconUI") ? "close-ups" : object);
            } else if (call == "sound") {
                // Read while the sound is being posted, so the entry tells whether the handler
                // changed the target before or after its click. PushButtonSE2 gives 100/50 because
                // the target comes first, PushButtonBGM2 gives 100/100 because the click does.
                const MixReader mix = targets();
                entry = "sound " + event.at("event").get<std::string>() + " " +
                        std::to_string(std::lround(mix.music)) + "/" + std::to_string(std::lround(mix.effects));
            } else if (call == "url") {
                entry = "url " + event.at("link").get<std::string>();
            } else if (call == "store.flush") {
                // No expected list contains this entry, so any handler that saves fails its case.
                entry = "save";
            } else if (call == "load") {
                entry = "load " + event.at("scene").get<std::string>();
                recording = false;
            } else {
                // Other platform calls are left out of the sequence.
                return;
            }
            // Only neighbouring close-up entries are merged. Any other repeated call is kept, so a
            // handler that clicks twice does not pass.
            if (calls.empty() || calls.back() != entry || !entry.ends_with("close-ups")) calls.push_back(entry);
        });
        press(handler);
        // The sink refers to local variables of this function, so it has to be removed before they
        // go out of scope.
        tracer.setSink({});
        return calls;
    }
    // Asks the first controller to describe itself, which is the game controller only while the
    // game scene is loaded.
    MixReader targets() const {
        MixReader reader;
        engine->controller(0).describeState(reader);
        return reader;
    }
};

struct MenuCase {
    std::string before;  // pressed first, to move a target off its start value
    std::string handler;
    std::vector<std::string> calls;
    // Both targets start at 100, so a case names them only when its handler leaves another value:
    // 0 for PushButtonBGM1, while PushButtonBGM3 relies on the default.
    double musicAfter = 100, effectsAfter = 100;
};

TEST_F(MenuTest, EachHandlerMakesItsCallsInOrder) {
    const std::vector<MenuCase> cases = {
        {"", "PushButtonMenu", {"show imageMenu", "hide close-ups", "sound Play_Click 100/100"}},
        {"", "PushButtonMenuOut", {"hide imageMenu", "sound Play_Click 100/100"}},
        {"", "PushButtonHowToPlay", {"show imageHowToPlay", "sound Play_Click 100/100"}},
        {"", "PushButtonHowToPlayOut", {"hide imageHowToPlay", "sound Play_Click 100/100"}},
        {"", "PushButtonTitle", {"show imageTitle", "sound Play_Click 100/100"}},
        {"", "PushButtonTitleOut", {"hide imageTitle", "sound Play_Click 100/100"}},
        {"", "PushbuttonTitleNo", {"hide imageTitle", "sound Play_Click 100/100"}},
        {"", "PushButtonSound", {"show imageSound", "sound Play_Click 100/100"}},
        {"", "PushButtonSoundOut", {"hide imageSound", "sound Play_Click 100/100"}},
        {"", "PushButtonAboutUs", {"show imageAboutUs", "sound Play_Click 100/100"}},
        {"", "PushButtonAboutUsOut", {"hide imageAboutUs", "sound Play_Click 100/100"}},
        // The music buttons click before they change anything.
        {"",
         "PushButtonBGM1",
         {"sound Play_Click 100/100", "show imageSoundBGM1", "hide imageSoundBGM2", "hide imageSoundBGM3"},
         0},
        {"",
         "PushButtonBGM2",
         {"sound Play_Click 100/100", "show imageSoundBGM2", "hide imageSoundBGM1", "hide imageSoundBGM3"},
         50},
        {"PushButtonBGM1",
         "PushButtonBGM3",
         {"sound Play_Click 0/100", "show imageSoundBGM3", "hide imageSoundBGM1", "hide imageSoundBGM2"}},
        // The effects buttons click after the new target, and not at all when off.
        {"", "PushButtonSE1", {"show imageSoundSE1", "hide imageSoundSE2", "hide imageSoundSE3"}, 100, 0},
        {"",
         "PushButtonSE2",
         {"show imageSoundSE2", "hide imageSoundSE1", "hide imageSoundSE3", "sound Play_Click 100/50"},
         100,
         50},
        {"PushButtonSE1",
         "PushButtonSE3",
         {"show imageSoundSE3", "hide imageSoundSE1", "hide imageSoundSE2", "sound Play_Click 100/100"}},
        {"", "PushButtonLine", {"url line", "sound Play_Click 100/100"}},
        {"", "PushButtonInstagram", {"url instagram", "sound Play_Click 100/100"}},
        {"", "PushButtonTwitter", {"url twitter", "sound Play_Click 100/100"}},
        {"", "PushButtonGoods", {"sound Play_Click 100/100", "url goods"}},
        {"", "PushButtonBandCamp", {"url bandcamp", "sound Play_Click 100/100"}},
        {"", "PushButtonMusic", {"url music", "sound Play_Click 100/100"}},
        {"", "PushbuttonTitleYes", {"sound All_Stop 100/100", "load QuorvaneTitleScene"}},
    };
    for (const MenuCase& test : cases) {
        SCOPED_TRACE(test.handler);
        // A new game for each case brings both targets back to 100 and schedules the start's calls
        // again.
        startGame();
        // Taken before the press, so the last check can show that a menu press, unlike a lock
        // press, leaves the waiting calls alone.
        const std::vector<std::string> pendingBefore = pending();
        EXPECT_EQ(record(test.before, test.handler), test.calls);
        // PushbuttonTitleYes has left for the title scene, where there are no game targets or
        // pending calls to compare.
        if (engine->scene()->name() != "QuorvaneGameScene") continue;
        const MixReader after = targets();
        EXPECT_EQ(after.music, test.musicAfter) << "the music target after the press";
        EXPECT_EQ(after.effects, test.effectsAfter) << "the effects target after the press";
        EXPECT_EQ(pending(), pendingBefore) << "the menu neither schedules nor cancels delayed calls";
    }
}

}  // namespace
}  // namespace quorvane::testing
