/*
 * Drives the game's picture locks through their press handlers and checks them against tables of
 * expected behaviour. A lock is described once by its names, picture count and start values, and
 * the tests turn its panels to a combination by reading the live counters and pressing forward. A
 * solving press does not open anything itself: it schedules a delayed call, so the tests look
 * first at the pending calls, then advance the clock and look at the scene, the flags and the
 * saved record. Every panel press also cancels whatever was pending, which is why the order of
 * presses and waits matters throughout.
 */
#include "tests/game/game_fixture.h"

#include "game/progress_record.h"

#include <algorithm>

namespace quorvane::testing {
namespace {

// One lock as a player meets it: its press handlers, its counters, its
// panel array and its picture layout.
struct LockShape {
    const char* handler;   // press handler stem; panel k is handler + k
    const char* counters;  // counter array
    const char* panels;    // panel array (scene object stem; panel k is panels + k)
    // Size of each panel's own picture list. On a banded lock every panel still carries the full
    // list, 20 for kDv, though it only ever shows the 4 of its band.
    int pictures;
    int band;  // K for banded pictures, 0 for shared
    // Counter values in a fresh game, one per panel, so its length is also the number of panels.
    std::vector<int> start;
};

const LockShape kGP{"PushButtonGPPanel", "buttonGPColor", "buttonGPPanel", 3, 0, {2, 2, 2, 2, 2, 2}};
const LockShape kOP{"PushButtonOPPanel", "buttonOPColor", "buttonOPPanel", 4, 0, {0, 1, 2, 3}};
const LockShape kLantan{"PushButtonLantanPanel", "buttonLantanColor", "buttonLantanPanel", 4, 0, {0, 0, 0, 0}};
const LockShape kPot{"PushButtonPotPanel", "buttonPotColor", "buttonPotPanel", 4, 0, {0, 0, 0, 0}};
const LockShape kAP{"PushButtonAPPanel", "buttonAPColor", "buttonAPPanel", 6, 0, {1, 1, 1, 1}};
// On a banded lock the counters hold positions in the full picture list, not positions within the
// band. Counting panels from 0, panel k runs from k * band to k * band + band - 1, so the fifth
// panel here starts at 16 and stays within 16 to 19.
const LockShape kDv{"PushButtonDvPanel", "buttonDvColor", "buttonDvPanel", 20, 4, {0, 4, 8, 12, 16}};
const LockShape kHat{"PushButtonHatPanel", "buttonHatNumber", "buttonHatPanel", 15, 3, {0, 3, 6, 9, 12}};
// The handler stem does not match the other two, so the three names cannot be derived from one
// another.
const LockShape kFP{"PushButtonFPanel", "buttonFPColor", "buttonFPPanel", 25, 5, {0, 5, 10, 15, 20}};
const LockShape kDP{"PushButtonDPPanel", "buttonDPColor", "buttonDPPanel", 9, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}};
const LockShape* const kLocks[] = {&kGP, &kOP, &kLantan, &kPot, &kAP, &kDv, &kHat, &kFP, &kDP};

class LocksTest : public GameTest {
protected:
    // Presses each panel until the lock shows target; the last press is the
    // one that completes it.
    void dial(const LockShape& lock, const std::vector<int>& target) {
        for (std::size_t k = 0; k < target.size(); ++k) {
            // A press only steps forward, so the distance is taken modulo the cycle length. The
            // extra + size is needed because % keeps the sign in C++: from 2 to 0 with 3 pictures,
            // -2 % 3 is -2, then 1, so one press. With a band the target must lie in the panel's
            // own band, as 8 to 11 does for the third devil panel, or the presses end on another
            // value.
            const int size = lock.band > 0 ? lock.band : lock.pictures;
            const int now = state().arrays.at(lock.counters)[k];
            const int presses = ((target[k] - now) % size + size) % size;
            for (int i = 0; i < presses; ++i) press(lock.handler + std::to_string(k + 1));
        }
        // Catches a target that cannot be reached. A failed ASSERT here leaves only dial, and the
        // calling test runs on.
        ASSERT_EQ(state().arrays.at(lock.counters), target);
    }
};

TEST_F(LocksTest, PanelsStartOnTheirCountersPicture) {
    startGame();
    for (const LockShape* lock : kLocks) {
        EXPECT_EQ(state().arrays.at(lock->counters), lock->start) << lock->counters;
        for (std::size_t k = 0; k < lock->start.size(); ++k) {
            const auto* panel = engine->scene()->find(lock->panels + std::to_string(k + 1));
            ASSERT_NE(panel, nullptr) << lock->panels << k + 1;
            // The counter and the scene's picture are set up separately, so both are compared with
            // the same start value.
            EXPECT_EQ(panel->picture(), lock->start[k]) << panel->name() << " would jump on its first press";
            EXPECT_EQ(panel->definition().pictures.size(), static_cast<std::size_t>(lock->pictures)) << panel->name();
        }
    }
}

TEST_F(LocksTest, PanelsStepAndWrapWithinTheirRange) {
    struct Case {
        const LockShape& lock;
        int panel;  // from 1
        std::vector<int> seen;  // counter after each press
    };
    // All cases share one game, so no panel may appear twice: the expected values count from the
    // start picture. The fourth kOP panel starts at 3 and wraps to 0 on its first press, and the
    // fifth kDv panel goes 17, 18, 19 and back to 16, not to 0.
    const Case cases[] = {
        {kGP, 1, {0, 1, 2, 0}},
        {kOP, 4, {0, 1, 2, 3}},
        {kAP, 2, {2, 3, 4, 5, 0, 1}},
        {kDv, 5, {17, 18, 19, 16}},
        {kDv, 1, {1, 2, 3, 0}},
        {kHat, 3, {7, 8, 6}},
        {kFP, 5, {21, 22, 23, 24, 20}},
        {kDP, 9, {0, 1}},
    };
    startGame();
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.seen.size(); ++i) {
            press(c.lock.handler + std::to_string(c.panel));
            const int counter = state().arrays.at(c.lock.counters)[static_cast<std::size_t>(c.panel - 1)];
            EXPECT_EQ(counter, c.seen[i]) << c.lock.counters << " panel " << c.panel << " press " << i + 1;
            const auto* panel = engine->scene()->find(c.lock.panels + std::to_string(c.panel));
            EXPECT_EQ(panel->picture(), counter) << "the panel shows its counter's picture";
        }
        EXPECT_TRUE(engine->soundLog().back() == "Play_Click");
    }
}

struct Opening {
    const char* name;
    const LockShape& lock;
    // Must differ from the lock's start values in at least one panel, since without a press
    // nothing would be scheduled.
    std::vector<int> combination;
    std::map<std::string, int> record;  // a record on which the lock opens
    const char* opening;                // the delayed call a solving press schedules
    const char* flag;                   // set once the opening has played
    double length;                      // seconds the opening plays
};

const Opening kOpenings[] = {
    {"rat-house door", kGP, {2, 0, 1, 2, 1, 0}, {{"P_GrassChampagne", 1}}, "OpenRatHouse", "doesHaveRatHouseOpen", 3},
    {"box panel", kOP, {2, 0, 1, 2}, {}, "OpenOnPanel", "doesHaveOnPanel", 4.5},
    {"lantern, first half", kLantan, {2, 1, 3, 0}, {{"P_SetCheese", 1}}, "OpenLantan", "doesHaveFlower", 3},
    {"lantern, second half", kLantan, {3, 1, 2, 0}, {{"P_SetCheese", 1}, {"P_AfterStory", 1}}, "OpenLantanA",
     "doesHaveDarkFlower", 3},
    {"pot", kPot, {1, 2, 0, 3}, {{"P_GrassChampagne", 1}}, "OpenPot", "doesHaveWheat", 3},
    {"angel panel", kAP, {0, 1, 2, 3}, {}, "GetMoonPanel", "doesHaveMoonPanel", 4.5},
    {"devil panel", kDv, {1, 5, 11, 14, 16}, {}, "OpenDevil", "doesHavePortion", 2.5},
    {"hat, first combination", kHat, {0, 4, 8, 10, 12}, {}, "OpenHat", "doesHaveSun", 4},
    {"hat, first combination after a first escape", kHat, {0, 4, 8, 10, 12}, {{"P_ClearFirst", 1}}, "OpenHat",
     "doesHaveSun", 4},
    {"hat, second combination", kHat, {2, 4, 6, 10, 14}, {{"P_ClearFirst", 1}}, "OpenHatA", "doesHaveAfterStory", 4},
    {"flower panel, first board", kFP, {0, 6, 12, 18, 24},
     {{"P_CloudPanelOn", 1}, {"P_RatHouseOpen", 1}, {"P_Needle", 1}}, "OpenFlower", "doesHaveSnakeDoorOpen", 4},
    {"flower panel, second board", kFP, {0, 6, 12, 18, 24},
     {{"P_CloudPanelOnA", 1}, {"P_RatHouseOpen", 1}, {"P_Needle", 1}}, "OpenFlower", "doesHaveSnakeDoorOpen", 4},
};

TEST_F(LocksTest, EachCombinationOpensOnItsRecordAndSaves) {
    for (const Opening& o : kOpenings) {
        SCOPED_TRACE(o.name);
        // Each round begins from an empty record. A flag saved by an earlier round, such as the
        // sun from the hat, would otherwise decide whether this lock opens.
        for (const auto& key : kProgressKeys) store.deleteKey(key);
        startGame(o.record);
        dial(o.lock, o.combination);
        // The whole list can be compared because the first press of the dial has already dropped
        // the calls the start scheduled.
        EXPECT_EQ(pending(), std::vector<std::string>{o.opening});
        // Drops the clicks of the dial, so the log holds just what the opening plays.
        engine->clearSoundLog();
        wait(0.5);
        EXPECT_TRUE(shown("imageBlockTouch")) << "the opening blocks input from its start";
        EXPECT_EQ(std::count(engine->soundLog().begin(), engine->soundLog().end(), "Play_Kati"), 1);
        // Time adds up from the solving press: for the rat-house door 0.5 + 3 + 0.1, so the checks
        // below run at 3.6 s.
        wait(o.length + 0.1);
        EXPECT_EQ(state().values.at(o.flag), 1);
        EXPECT_FALSE(shown("imageBlockTouch")) << "the opening ends the input block";
        // A second store over the same folder reads what was really saved, not what the running
        // game remembers. The key is the flag with its prefix exchanged: doesHaveOnPanel is looked
        // up as P_OnPanel.
        engine::FileStore saved(folder, [](const std::string&) {});
        EXPECT_EQ(saved.getInt("P_" + std::string(o.flag).substr(std::string_view("doesHave").size()), 0), 1)
            << "the opening's flag is stored";
        if (std::string(o.opening) == "OpenHatA") {
            // Its test still holds (the sun stays unfound): what keeps it shut
            // is that the hat and the spot that opens it are gone.
            EXPECT_FALSE(shown("imageZoomHat"));
            EXPECT_FALSE(shown("buttonZoomHat"));
            continue;
        }
        // A solved lock still steps and clicks, and never opens again.
        press(o.lock.handler + std::string("1"));
        // The press above moved panel 1 off its value, so this goes round the rest of the cycle
        // and meets the full combination once more.
        dial(o.lock, o.combination);
        EXPECT_TRUE(pending().empty()) << "a solved lock schedules nothing, but: " << pending().front();
    }
}

TEST_F(LocksTest, NoOpeningWithoutItsConditions) {
    struct Case {
        const char* name;
        const LockShape& lock;
        std::vector<int> combination;
        std::map<std::string, int> record;
    };
    const Case cases[] = {
        {"rat-house door before the champagne", kGP, {2, 0, 1, 2, 1, 0}, {}},
        {"lantern's first combination in the second half", kLantan, {2, 1, 3, 0},
         {{"P_SetCheese", 1}, {"P_AfterStory", 1}}},
        {"lantern's second combination in the first half", kLantan, {3, 1, 2, 0}, {{"P_SetCheese", 1}}},
        {"lantern before the cheese", kLantan, {2, 1, 3, 0}, {}},
        {"hat's second combination before a first escape", kHat, {2, 4, 6, 10, 14}, {}},
        {"hat once the sun is found", kHat, {0, 4, 8, 10, 12}, {{"P_Sun", 1}, {"P_ClearFirst", 1}}},
        {"flower panel without the needle", kFP, {0, 6, 12, 18, 24}, {{"P_CloudPanelOn", 1}, {"P_RatHouseOpen", 1}}},
        {"flower panel with a stored 2", kFP, {0, 6, 12, 18, 24},
         {{"P_CloudPanelOn", 2}, {"P_RatHouseOpen", 1}, {"P_Needle", 1}}},
        {"pot before the champagne", kPot, {1, 2, 0, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& key : kProgressKeys) store.deleteKey(key);
        startGame(c.record);
        dial(c.lock, c.combination);
        // The dial has cancelled the start's calls, so an empty list means that the combination
        // itself scheduled nothing.
        EXPECT_TRUE(pending().empty());
        wait(1);
        EXPECT_FALSE(shown("imageBlockTouch"));
    }
}

TEST_F(LocksTest, AnyPanelPressCancelsEveryPendingCall) {
    startGame({{"P_RatHouseOpen", 1}, {"P_DogDonuts", 1}});
    // Guards the premise: without calls waiting from the start, the test could not show that a
    // press drops them.
    EXPECT_EQ(pending().size(), 3u) << "the start blackout and the two music states";
    dial(kOP, {2, 0, 1, 2});
    EXPECT_EQ(pending(), std::vector<std::string>{"OpenOnPanel"}) << "the first press dropped the start's calls";
    // A press on another lock cancels the opening; nothing reschedules it.
    press("PushButtonAPPanel1");
    EXPECT_TRUE(pending().empty());
    // Long enough for the opening, 4.5 s, to have shown its effect had it survived the cancel.
    wait(16);
    EXPECT_EQ(state().values.at("doesHaveOnPanel"), 0);
    EXPECT_TRUE(shown("imageStartBlackOut")) << "StartBlackOutOff was cancelled too";
    // Stepping away from the combination and back opens it.
    for (int i = 0; i < 4; ++i) press("PushButtonOPPanel1");
    // Four presses are one full cycle of four pictures: 2, 3, 0, 1, 2. Only the fourth restores
    // the combination, and each of the earlier ones leaves it unsolved.
    EXPECT_EQ(pending(), std::vector<std::string>{"OpenOnPanel"});
}

TEST_F(LocksTest, NineTilePuzzleOpensOnceAllTilesAndTheArrangementStand) {
    const std::vector<int> arrangement = {7, 0, 3, 8, 1, 5, 6, 4, 2};
    startGame();
    // Solves the arrangement first, so that the tiles are the only condition left. The tile
    // handlers, PushButtonDP1 to 9, are separate from the panel handlers that dial uses.
    dial(kDP, arrangement);
    EXPECT_FALSE(isPending("OpenDreamlessPicture")) << "covered tiles keep it shut";
    for (int tile = 1; tile <= 8; ++tile) press("PushButtonDP" + std::to_string(tile));
    EXPECT_TRUE(shown("buttonDP1On"));
    EXPECT_TRUE(shown("imageDP1"));
    EXPECT_FALSE(shown("buttonDP1"));
    EXPECT_FALSE(isPending("OpenDreamlessPicture"));
    wait(1);
    press("PushButtonDP9");
    EXPECT_EQ(state().values.at("DPOpenCount"), 9);
    EXPECT_TRUE(isPending("OpenDreamlessPicture")) << "the ninth tile opens it without a panel press";
    // Once the opening is pending, only a panel press cancels it.
    press("PushButtonDP5");
    EXPECT_TRUE(isPending("OpenDreamlessPicture")) << "a tile press cancels nothing";

    wait(0.5);
    EXPECT_TRUE(shown("imageBlockTouch"));
    // Now 5.4 s after the ninth tile: the needle is already granted while input is still blocked.
    // The block goes by 5.6 s, after the next wait.
    wait(4.9);
    EXPECT_TRUE(shown("imageBlockTouch")) << "only the last step ends the block";
    EXPECT_EQ(state().values.at("doesHaveNeedle"), 1);
    EXPECT_TRUE(shown("buttonItemIconUINeedle"));
    wait(0.2);
    EXPECT_FALSE(shown("imageBlockTouch"));
    EXPECT_TRUE(shown("imageZoomDreamlessPuzzleBack"));
}

TEST_F(LocksTest, NineTilePuzzleOpensFromAPanelOnceTheTilesAreUncovered) {
    startGame();
    for (int tile = 1; tile <= 9; ++tile) press("PushButtonDP" + std::to_string(tile));
    // Looks for one name and not for an empty list, because no panel has been pressed yet and the
    // start's calls may still be waiting.
    EXPECT_FALSE(isPending("OpenDreamlessPicture")) << "the start arrangement 0..8 is not the solution";
    dial(kDP, {7, 0, 3, 8, 1, 5, 6, 4, 2});
    // Here the exact list holds again, since the panel presses cleared everything else before the
    // last one scheduled the opening.
    EXPECT_EQ(pending(), std::vector<std::string>{"OpenDreamlessPicture"});
}

}  // namespace
}  // namespace quorvane::testing
