// The second half's pickups: each takes its spot into the bar with the same
// steps, and only the sewing set is greeted twice. The four handlers that the
// halves share take only their second-half branch in the second half.

#include "tests/game/game_fixture.h"

#include "game/progress_record.h"

#include <map>
#include <string>
#include <vector>

namespace quorvane::testing {
namespace {

// Runs second-half games from table rows: each row starts a fresh game, presses a handler, then
// checks the sound log, which objects show and the value on disk. The pickup rows need only that
// one press, while the shared-handler rows select an item in the bar first. Both loops clear the
// progress keys before the start, because one store serves a whole test. They also empty the sound
// log just before the press, so the sounds must match exactly, in number and order.
struct Pickup {
    const char* handler;
    const char* stem;
    const char* key;
    std::vector<std::string> hides;
    std::vector<std::string> shows;
    std::vector<std::string> sounds;
};

// The stem completes the names of the bar icon and its close-up, and it can differ from both
// handler and key: PushButtonGetKey2A fills buttonItemIconUIKeyBreak, and the DeathPie stem is
// saved under P_DeathPieGet.
const std::vector<Pickup> kPickups = {
    {"PushButtonGetEmblem", "Emblem", "P_Emblem", {"imageEmblem2", "imageEmblem3"}, {}, {"Play_Good"}},
    {"PushButtonGetHeart", "Heart", "P_Heart", {"imageHeart", "buttonHeart", "imageHeartWave"},
     {"imageHeartWaveAfter"}, {"Play_Good"}},
    {"PushButtonGetSewing", "Sewing", "P_Sewing", {"imageSewing"}, {}, {"Play_Good", "Play_Good"}},
    {"PushButtonGetDeathDrink", "DeathDrink", "P_DeathDrink", {"imageDeathDrink", "imageDeathDrinkWall"}, {},
     {"Play_Good"}},
    {"PushButtonGetDeathPie", "DeathPie", "P_DeathPieGet", {"imageDeathPie", "ButtonDeathPie"},
     {"buttonSetPie1", "buttonSetPie2"}, {"Play_Good"}},
    {"PushButtonGetPortion", "Portion", "P_PortionGet", {"imagePortion"}, {}, {"Play_Good"}},
    {"PushButtonGetSpoonDeath", "SpoonDeath", "P_SpoonDeath", {"imageDeathPieTableSpoon"}, {}, {"Play_Good"}},
    {"PushButtonGetKey2A", "KeyBreak", "P_KeyBreak", {"imageKey2OnA"}, {"imageKey2Off"}, {"Play_Good"}},
};

class SecondHalfTest : public GameTest {};

TEST_F(SecondHalfTest, PickupsTakeTheirSpotIntoTheBar) {
    for (const Pickup& pickup : kPickups) {
        SCOPED_TRACE(pickup.handler);
        // The store outlives each pass of the loop, so without this a row would start with the
        // items earlier rows had saved.
        for (const auto& key : kProgressKeys) store.deleteKey(key);
        startGame({{"P_ClearFirst", 1}, {"P_AfterStory", 1}});
        wait(5);
        // Emptied after the five seconds of start-up, so that nothing heard before the press
        // counts against the row.
        engine->clearSoundLog();
        press(pickup.handler);

        EXPECT_EQ(engine->soundLog(), pickup.sounds);
        for (const std::string& object : pickup.hides) EXPECT_FALSE(shown(object)) << object << " goes with the pickup";
        for (const std::string& object : pickup.shows) EXPECT_TRUE(shown(object)) << object << " comes with it";
        EXPECT_TRUE(shown(std::string("buttonItemIconUI") + pickup.stem)) << "the item is in the bar";
        EXPECT_TRUE(shown(std::string("buttonCItemIconUI") + pickup.stem)) << "and its close-up is open";
        EXPECT_EQ(state().texts["item"], "none") << "a pickup selects nothing";
        // A new store opened on the same folder reads what reached the disk, not what the running
        // game holds in memory. A missing key reads as 0 and fails the check.
        engine::FileStore disk(folder, [](const std::string&) {});
        EXPECT_EQ(disk.getInt(pickup.key, 0), 1) << "the pickup is saved at the press";

        EXPECT_TRUE(shown("imageBlockTouch"));
        // The two waits bracket the end of the hold: the blocker is still up at 1.45 s and must be
        // gone at 1.45 + 0.05 = 1.5 s.
        wait(1.45);
        EXPECT_TRUE(shown("imageBlockTouch")) << "input is held for 1.5 s";
        wait(0.05);
        EXPECT_FALSE(shown("imageBlockTouch"));
    }
}

// One handler used by both halves, with the item to select before the press. The shows and
// staysHidden lists together tell the branches apart: cheese must bring imageCoffeeTableA and
// leave imageCoffeeTable hidden.
struct SharedUse {
    const char* handler;
    std::map<std::string, int> record;  // besides the clear flag and the second half
    const char* select;
    std::vector<std::string> sounds;     // at the press
    std::vector<std::string> shows;      // at once or by its follow-ups
    std::vector<std::string> staysHidden;  // what the first half's branch would show
    const char* key;
};

TEST_F(SecondHalfTest, SharedHandlersTakeOnlyTheSecondHalfBranch) {
    const std::vector<SharedUse> uses = {
        {"PushButtonSetCheese", {{"P_Cheese", 1}}, "PushButtonItemIconUICheese", {"Play_Good"},
         {"imageTableCheese", "imageRatCook", "imageCoffeeTableA"}, {"imageCoffeeTable"}, "P_SetCheese"},
        {"PushButtonSetFlower", {{"P_DarkFlower", 1}}, "PushButtonItemIconUIDarkFlowerPanel", {"Play_Good"},
         {"imagePotDarkFlower", "imageZoomPotDarkMove"}, {"imagePotFlower", "imageZoomPotMove"}, "P_SetDarkFlower"},
        {"PushButtonSetPie",
         {{"P_SetOnPanel", 1}, {"P_SetAppleOn", 1}, {"P_SetWheat", 1}, {"P_SetDeathDrink", 1}, {"P_DeathPie", 1}},
         "PushButtonItemIconUIDeathPiePanel", {"Play_Good"},
         {"imageDeathPieTableOn", "imageBoyRGhost", "imageBoyLGhost"}, {"imagePieTableOn", "imageBoyROn"},
         "P_DeathPieTable"},
        {"PushButtonSetSpoon", {{"P_SpoonDeath", 1}}, "PushButtonItemIconUISpoonDeathPanel", {"Play_KeyBreak"},
         {"imageKey2OnA"}, {"imageKey2On"}, "P_UseSpoonA"},
    };
    for (const SharedUse& use : uses) {
        SCOPED_TRACE(use.handler);
        for (const auto& key : kProgressKeys) store.deleteKey(key);
        // The row is const, so the two flags that put the game in the second half go into a copy.
        auto record = use.record;
        record["P_ClearFirst"] = 1;
        record["P_AfterStory"] = 1;
        startGame(record);
        wait(5);
        press(use.select);
        // Selecting the item comes before this point, so only the handler's own sounds are
        // compared.
        engine->clearSoundLog();
        press(use.handler);
        EXPECT_EQ(engine->soundLog(), use.sounds);
        // Long enough for the delayed follow-ups to run, so pictures that come late are checked
        // together with those shown at once, and the input blocker must be down again too.
        wait(7);
        for (const std::string& object : use.shows) EXPECT_TRUE(shown(object)) << object;
        for (const std::string& object : use.staysHidden) EXPECT_FALSE(shown(object)) << object;
        engine::FileStore disk(folder, [](const std::string&) {});
        EXPECT_EQ(disk.getInt(use.key, 0), 1);
        EXPECT_FALSE(shown("imageBlockTouch"));

        engine->clearSoundLog();
        // The item is not selected again before this press, and silence is the only thing checked.
        press(use.handler);
        EXPECT_TRUE(engine->soundLog().empty()) << "a second press finds the step done";
    }
}

}  // namespace
}  // namespace quorvane::testing
