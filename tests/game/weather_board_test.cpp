// The weather board: every panel on the board of its half, exactly its own
// row's sounds and pictures whatever was placed before, and nothing at all
// for a press that matches no row.

#include "tests/game/game_fixture.h"

#include "game/progress_record.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quorvane::testing {
namespace {

// Places weather panels through the handlers of two boards and compares the outcome with tables of
// expected sounds, pictures and flags. Each case restarts the game from a cleared record, holds an
// item by its bar icon and presses a board. One test covers presses that place a panel, another
// covers presses that must leave flags, held item and pending calls as they were. The last test
// taps a screen position instead of calling a handler, to show which board's button receives the
// touch in each half.
constexpr const char* kFirstBoard = "PushButtonSetWeatherPanel";
constexpr const char* kSecondBoard = "PushButtonSetWeatherPanelA";

// P_Storm also puts the storm panel in the bar, which is why the storm rows use this record with
// nothing added.
const std::map<std::string, int> kSecondHalf = {{"P_AfterStory", 1}, {"P_Storm", 1}};

// Takes the base record by value, so kSecondHalf itself never changes. On a duplicate key insert
// keeps the base's value: adding P_Storm as 0 to kSecondHalf would still leave it 1.
std::map<std::string, int> with(std::map<std::string, int> record, const std::map<std::string, int>& more) {
    record.insert(more.begin(), more.end());
    return record;
}

class WeatherBoardTest : public GameTest {
protected:
    // Clears the keys before starting, since one test plays many games on the same store and a
    // panel placed in one would otherwise be on the board in the next.
    void restart(const std::map<std::string, int>& record) {
        for (const auto& key : kProgressKeys) store.deleteKey(key);
        startGame(record);
    }
    // Builds the icon's handler from the stem, so "Sun" presses PushButtonItemIconUISun. It does
    // not check that the item is in the bar; one case below relies on that to try a cloud that was
    // never found.
    void hold(const std::string& stem) { press("PushButtonItemIconUI" + stem); }
    // Looks for an exact method name among the calls still waiting to run.
    bool isPending(const std::string& method) const {
        const auto calls = pending();
        return std::find(calls.begin(), calls.end(), method) != calls.end();
    }
    // Turns a state field into its stored key by swapping the prefix: doesHaveSunPanelOn drops the
    // eight letters of doesHave and becomes P_SunPanelOn. The field must begin with that prefix,
    // as only the length is cut. The value comes from a new store on the same folder, with 0 for a
    // missing key.
    int saved(const std::string& field) const {
        engine::FileStore disk(folder, [](const std::string&) {});
        return disk.getInt("P_" + field.substr(std::string_view("doesHave").size()), 0);
    }
};

TEST_F(WeatherBoardTest, EachPanelGoesOnItsBoardWithItsOwnRow) {
    struct Placement {
        const char* board;
        const char* stem;
        std::map<std::string, int> record;
        const char* placed;
        std::vector<std::string> sounds;
        std::vector<std::string> pictures;
    };
    // Each panel alone on an empty board: most of them out of story order.
    const Placement placements[] = {
        {kFirstBoard, "Sun", {{"P_Sun", 1}}, "doesHaveSunPanelOn", {"Play_Good"},
         {"imageRoom1WeatherSun", "imageWeatherSun", "imageZoomWeatherSun"}},
        {kFirstBoard, "Cloud", {{"P_Cloud", 1}}, "doesHaveCloudPanelOn", {"Play_Good", "Play_RainSmooth"},
         {"imageRoom1WeatherCloud", "imageWeatherCloud", "imageZoomWeatherCloud"}},
        {kFirstBoard, "RainPanel", {{"P_RainPanel", 1}}, "doesHaveRainPanelOn",
         {"Play_Good", "Stop_RainSmooth", "Play_Rain"},
         {"imageRoom1WeatherRain", "imageWeatherRain", "imageZoomWeatherRain"}},
        {kFirstBoard, "MoonPanel", {{"P_MoonPanel", 1}}, "doesHaveMoonPanelOn", {"Play_Good", "Stop_Rain", "Play_Wave"},
         {"imageRoom1WeatherMoon", "imageWeatherMoon", "imageZoomWeatherMoon"}},
        {kSecondBoard, "StormPanel", kSecondHalf, "doesHaveStormPanelOnA", {"Play_Good", "Play_Storm"},
         {"imageRoom1WeatherStormA", "imageWeatherStormA", "imageZoomWeatherStormA"}},
        {kSecondBoard, "Cloud", with(kSecondHalf, {{"P_Cloud", 1}}), "doesHaveCloudPanelOnA",
         {"Play_Good", "Stop_Storm", "Play_RainSmooth"},
         {"imageRoom1WeatherCloudA", "imageWeatherCloudA", "imageZoomWeatherCloudA", "imageSpaceBirdMini"}},
        {kSecondBoard, "RainPanel", with(kSecondHalf, {{"P_RainPanel", 1}}), "doesHaveRainPanelOnA",
         {"Play_Good", "Stop_RainSmooth", "Play_Rain"},
         {"imageRoom1WeatherRainA", "imageWeatherRainA", "imageZoomWeatherRainA"}},
        {kSecondBoard, "MoonPanel", with(kSecondHalf, {{"P_MoonPanel", 1}}), "doesHaveMoonPanelOnA",
         {"Play_Good", "Stop_Rain", "Play_Wave"},
         {"imageRoom1WeatherMoonA", "imageWeatherMoonA", "imageZoomWeatherMoonA"}},
        {kSecondBoard, "LastPanel", with(kSecondHalf, {{"P_LastPanel", 1}}), "doesHaveLastPanelOnA",
         {"Play_Good", "Stop_Wave", "Play_LastDoor"}, {"imageWeatherLastA", "imageZoomWeatherLastA"}},
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE(std::string(p.board) + " with " + p.stem);
        restart(p.record);
        const std::string icon = std::string("buttonItemIconUI") + p.stem;
        // Stops the test here if the record did not put the panel in the bar, because the later
        // check that the icon is gone would then prove nothing.
        ASSERT_TRUE(shown(icon)) << "the panel starts in the bar";
        hold(p.stem);
        // Emptied after the hold, so the list holds the board press alone.
        engine->clearSoundLog();
        press(p.board);

        EXPECT_EQ(engine->soundLog(), p.sounds);
        for (const std::string& picture : p.pictures) EXPECT_TRUE(shown(picture)) << picture;
        EXPECT_FALSE(shown(icon)) << "the panel leaves the bar";
        EXPECT_EQ(state().texts.at("item"), "none") << "the panel is let go";
        EXPECT_EQ(state().values.at(p.placed), 1);
        EXPECT_EQ(saved(p.placed), 1) << "saved at the press";
        EXPECT_TRUE(shown("imageBlockTouch"));
        EXPECT_FALSE(shown("imageZoomWeatherBack"));
        // The last panel's row lists two pictures rather than three, and this confirms that the
        // third is absent at the press.
        if (std::string(p.stem) == "LastPanel") {
            EXPECT_FALSE(shown("imageRoom1WeatherLastA")) << "the lobster brings the room picture later";
        }

        wait(1.45);
        EXPECT_FALSE(shown("imageZoomWeatherBack")) << "the back control stays away for 1.5 s";
        // Brings the total to 1.5 s, when the back control must return and the input blocker must
        // go.
        wait(0.05);
        EXPECT_TRUE(shown("imageZoomWeatherBack"));
        EXPECT_FALSE(shown("imageBlockTouch"));

        // Nothing is held now; held again, a placed panel has no row left.
        engine->clearSoundLog();
        // Two presses are tried, one with empty hands and one with the placed panel held. The log
        // is not cleared between them, so both presses and the hold itself must be silent.
        press(p.board);
        hold(p.stem);
        press(p.board);
        EXPECT_TRUE(engine->soundLog().empty()) << "a placed panel is placed once";
        EXPECT_FALSE(isPending("WeatherPanelOn"));
        for (const std::string& picture : p.pictures) EXPECT_TRUE(shown(picture)) << picture;
    }
}

TEST_F(WeatherBoardTest, APressThatMatchesNoRowDoesNothing) {
    struct Case {
        const char* name;
        const char* board;
        const char* held;  // nullptr: nothing held
        std::map<std::string, int> record;
    };
    // Each case breaks one condition for a match: the right board, a held panel, a panel not yet
    // placed, or a found flag of exactly 1. The stored 2 shows that a merely nonzero flag is not
    // enough.
    const Case cases[] = {
        {"sun at the second-half board", kSecondBoard, "Sun", with(kSecondHalf, {{"P_Sun", 1}})},
        {"storm at the first-half board", kFirstBoard, "StormPanel", kSecondHalf},
        {"last panel at the first-half board", kFirstBoard, "LastPanel", with(kSecondHalf, {{"P_LastPanel", 1}})},
        {"nothing held", kFirstBoard, nullptr, {{"P_Sun", 1}, {"P_Cloud", 1}}},
        {"an item that is no panel", kFirstBoard, "Needle", {{"P_Sun", 1}, {"P_Needle", 1}}},
        {"cloud already on the board", kFirstBoard, "Cloud", {{"P_Cloud", 1}, {"P_CloudPanelOn", 1}}},
        {"cloud never found", kFirstBoard, "Cloud", {}},
        {"cloud found with a stored 2", kFirstBoard, "Cloud", {{"P_Cloud", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart(c.record);
        if (c.held) hold(c.held);
        // Taken after the hold, so the selection is part of the starting state and any difference
        // comes from the board press.
        const StateReader before = state();
        const auto calls = pending();
        engine->clearSoundLog();
        press(c.board);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // log.
        EXPECT_TRUE(engine->soundLog().empty()) << "heard " << engine->soundLog().front();
        EXPECT_EQ(state().values, before.values) << "no flag changed";
        EXPECT_EQ(state().texts.at("item"), before.texts.at("item")) << "the held item stays held";
        EXPECT_EQ(pending(), calls);
        EXPECT_FALSE(shown("imageBlockTouch"));
    }
}

// Both boards are in the close-up; the second half's button lies over the
// first half's, so from the second half on every touch there reaches it.
TEST_F(WeatherBoardTest, TheSecondHalfBoardCoversTheFirst) {
    // The expected button and handler differ between the cases, while the point tapped is found
    // the same way in both.
    const struct {
        std::map<std::string, int> record;
        const char* button;
        const char* handler;
    } cases[] = {
        {{}, "buttonWetherPanel", kFirstBoard},
        {kSecondHalf, "buttonWetherPanelA", kSecondBoard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        restart(c.record);
        wait(5);
        // The close-up has to be open for its boards to take a touch, so the test goes to wall 2
        // and zooms in first.
        press("PushButtonMove2");
        press("PushButtonZoomWeatherPanel");
        const engine::SceneNode* firstBoard = engine->scene()->find("buttonWetherPanel");
        ASSERT_NE(firstBoard, nullptr);
        // The tap aims at the centre of the first half's button even in the second half, so the
        // result depends on which button lies on top there.
        const engine::TapResult result = engine->tap(firstBoard->worldRect().centre);
        EXPECT_EQ(result.button, c.button);
        EXPECT_EQ(result.handler, c.handler);
    }
}

}  // namespace
}  // namespace quorvane::testing
