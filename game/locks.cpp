// The cycling-panel locks and the nine-tile picture puzzle: one mechanism
// over a table per lock (sizes, picture layout, combinations with their
// conditions, opening call), and the scripted opening of each lock.

#include "game/quorvane_game_manager.h"

#include <algorithm>
#include <vector>

namespace quorvane {

using G = QuorvaneGameManager;

// One lock as data, so stepPanel and testLock can serve all the locks without code of their own
// per lock. Which counters and panels it works on, how far a picture cycles, and which arrangement
// schedules which opening all come from here.
struct G::LockTable {
    // A flag compared with an exact value: a stored 2 is neither 1 nor 0.
    struct FlagTest {
        std::int32_t G::*flag;
        std::int32_t value;
    };
    struct Combination {
        // Compared with the live counters by length as well as by value, so a list with an entry
        // too many or too few never matches and the lock stays shut without any error.
        std::vector<int> counters;  // one per panel
        // All tests must hold together; an empty list would count as holding. A typical entry is
        // the lock's own reward flag at 0, which stops a solved lock from opening again once its
        // opening has set that flag.
        std::vector<FlagTest> when;
        Member opening;
    };
    // Both functions return views into the controller passed in, not copies: stepPanel writes new
    // counter values through the first. The two spans are indexed by the same panel number, so
    // they must run in the same order and have the same length.
    std::span<int> (*counters)(G&);
    std::span<SceneObject*> (*panels)(G&);
    // Read only when band is 0. A banded lock takes its limits from band alone, so changing this
    // number there does not alter the cycling.
    int pictures;  // P: the shared range, or N × K for banded pictures
    int band;      // K for banded pictures: panel k keeps to its own K; 0 when shared
    std::vector<Combination> combinations;  // tested in this order, each on its own
};

// The rows are picked by the numeric value of lock, so they must stand in the order in which Lock
// declares its enumerators, and a new lock needs its row at the matching place. The table is built
// on the first call and shared from then on; it holds no game state, only how to reach it.
const G::LockTable& G::lockTable(Lock lock) {
    // clang-format off
    static const LockTable tables[] = {
        // GP: rat-house door
        {[](G& g) { return std::span<int>(g.buttonGPColor); },
         [](G& g) { return std::span<SceneObject*>(g.buttonGPPanel); }, 3, 0,
         {{{GP3, GP1, GP2, GP3, GP2, GP1},
           {{&G::doesHaveGrassChampagne, 1}, {&G::doesHaveRatHouseOpen, 0}}, &G::OpenRatHouse}}},
        // OP: box panel
        {[](G& g) { return std::span<int>(g.buttonOPColor); },
         [](G& g) { return std::span<SceneObject*>(g.buttonOPPanel); }, 4, 0,
         {{{OP3, OP1, OP2, OP3}, {{&G::doesHaveOnPanel, 0}}, &G::OpenOnPanel}}},
        // Lantan: lantern, one combination per half
        {[](G& g) { return std::span<int>(g.buttonLantanColor); },
         [](G& g) { return std::span<SceneObject*>(g.buttonLantanPanel); }, 4, 0,
         {{{LP3, LP2, LP4, LP1},
           {{&G::doesHaveFlower, 0}, {&G::doesHaveSetCheese, 1}, {&G::doesHaveAfterStory, 0}}, &G::OpenLantan},
          {{LP4, LP2, LP3, LP1},
           {{&G::doesHaveDarkFlower, 0}, {&G::doesHaveSetCheese, 1}, {&G::doesHaveAfterStory, 1}}, &G::OpenLantanA}}},
        // Pot
        {[](G& g) { return std::span<int>(g.buttonPotColor); },
         [](G& g) { return std::span<SceneObject*>(g.buttonPotPanel); }, 4, 0,
         {{{PP2, PP3, PP1, PP4}, {{&G::doesHaveGrassChampagne, 1}, {&G::doesHaveWheat, 0}}, &G::OpenPot}}},
        // AP: angel panel
        {[](G& g) { return std::span<int>(g.buttonAPColor); },
         [](G& g) { return std::span<SceneObject*>(g.buttonAPPanel); }, 6, 0,
         {{{AP1, AP2, AP3, AP4}, {{&G::doesHaveMoonPanel, 0}}, &G::GetMoonPanel}}},
        // Dv: devil panel
        {[](G& g) { return std::span<int>(g.buttonDvColor); },
         [](G& g) { return std::span<SceneObject*>(g.buttonDvPanel); }, 20, 4,
         {{{D12, D22, D34, D43, D51}, {{&G::doesHavePortion, 0}}, &G::OpenDevil}}},
        // Hat: the first combination replays the first half, the second (only
        // after a first escape) starts the second half
        {[](G& g) { return std::span<int>(g.buttonHatNumber); },
         [](G& g) { return std::span<SceneObject*>(g.buttonHatPanel); }, 15, 3,
         {{{H11, H22, H33, H42, H51}, {{&G::doesHaveSun, 0}}, &G::OpenHat},
          {{H13, H22, H31, H42, H53}, {{&G::doesHaveSun, 0}, {&G::ClearFirst, 1}}, &G::OpenHatA}}},
        // FP: flower panel, with the cloud panel on either weather board
        {[](G& g) { return std::span<int>(g.buttonFPColor); },
         [](G& g) { return std::span<SceneObject*>(g.buttonFPPanel); }, 25, 5,
         {{{F11, F22, F33, F44, F55},
           {{&G::doesHaveSnakeDoorOpen, 0}, {&G::doesHaveCloudPanelOn, 1}, {&G::doesHaveRatHouseOpen, 1},
            {&G::doesHaveNeedle, 1}}, &G::OpenFlower},
          {{F11, F22, F33, F44, F55},
           {{&G::doesHaveSnakeDoorOpen, 0}, {&G::doesHaveCloudPanelOnA, 1}, {&G::doesHaveRatHouseOpen, 1},
            {&G::doesHaveNeedle, 1}}, &G::OpenFlower}}},
        // DP: the nine-tile puzzle's panels; it also needs every tile uncovered
        {[](G& g) { return std::span<int>(g.buttonDPColor); },
         [](G& g) { return std::span<SceneObject*>(g.buttonDPPanel); }, 9, 0,
         {{{DP8, DP1, DP4, DP9, DP2, DP6, DP7, DP5, DP3},
           {{&G::DPOpenCount, 9}, {&G::doesHaveNeedle, 0}}, &G::OpenDreamlessPicture}}},
    };
    // clang-format on
    return tables[static_cast<std::size_t>(lock)];
}

// Collects the panel and tile presses as handlers and the delayed opening steps as follow-ups. The
// list is built once and kept in a static, which is what keeps the returned span valid after the
// call; nothing may add to it later.
std::span<const G::Method> G::lockMethods() {
    static const std::vector<Method> methods = [] {
        std::vector<Method> all = {
#define QUORVANE_LOCK_HANDLER_ENTRY(handler, step) QUORVANE_GAME_METHOD(handler, Handler),
            QUORVANE_LOCK_PANEL_HANDLERS(QUORVANE_LOCK_HANDLER_ENTRY)
#undef QUORVANE_LOCK_HANDLER_ENTRY
#define QUORVANE_TILE_HANDLER_ENTRY(tile) QUORVANE_GAME_METHOD(PushButtonDP##tile, Handler),
            QUORVANE_PUZZLE_TILES(QUORVANE_TILE_HANDLER_ENTRY)
#undef QUORVANE_TILE_HANDLER_ENTRY
#define QUORVANE_LOCK_FOLLOW_UP_ENTRY(method) QUORVANE_GAME_METHOD(method, FollowUp),
            QUORVANE_LOCK_FOLLOW_UPS(QUORVANE_LOCK_FOLLOW_UP_ENTRY)
#undef QUORVANE_LOCK_FOLLOW_UP_ENTRY
        };
        return all;
    }();
    return methods;
}

// Every panel press: cancel every pending delayed call of the controller
// (whatever scheduled it), step, test, click.
#define QUORVANE_LOCK_HANDLER_DEFINITION(handler, step) \
    void G::handler() {                                 \
        cancelInvoke();                                 \
        step;                                           \
        post("Play_Click");                             \
    }
// The cancel has to come before the step: the step may itself schedule an opening through
// testLock, and cancelling afterwards would drop it. It also means that a further panel press
// within the 0.5 s before an opening starts withdraws that opening, and the new arrangement is
// judged instead.
QUORVANE_LOCK_PANEL_HANDLERS(QUORVANE_LOCK_HANDLER_DEFINITION)
#undef QUORVANE_LOCK_HANDLER_DEFINITION

#define QUORVANE_SHARED_STEP_DEFINITION(routine, lock) \
    void G::routine(int buttonNo) { stepPanel(Lock::lock, buttonNo); }
QUORVANE_SHARED_STEP_ROUTINES(QUORVANE_SHARED_STEP_DEFINITION)
#undef QUORVANE_SHARED_STEP_DEFINITION

#define QUORVANE_BANDED_STEP_DEFINITION(routine, lock, panel) \
    void G::routine() { stepPanel(Lock::lock, panel); }
QUORVANE_BANDED_STEP_ROUTINES(QUORVANE_BANDED_STEP_DEFINITION)
#undef QUORVANE_BANDED_STEP_DEFINITION

void G::stepPanel(Lock lock, int panel) {
    // Advances one panel by one picture and then tests the whole lock. With 4 shared pictures the
    // counter goes 0, 1, 2, 3, 0. With a band of 4, panel 2 has first = 8 and last = 11, so 11
    // steps to 12, exceeds last and returns to 8.
    const LockTable& table = lockTable(lock);
    std::span<int> counters = table.counters(*this);
    const auto index = static_cast<std::size_t>(panel);
    // Shared pictures wrap over the whole range; a banded panel wraps inside
    // its own band and never shows another panel's picture.
    const int first = table.band > 0 ? panel * table.band : 0;
    const int last = table.band > 0 ? first + table.band - 1 : table.pictures - 1;
    // Only the upper end is checked, so a banded counter must already lie inside its panel's band
    // before the first press. Starting panel 2 of a band of 4 at 0 would show picture 1, which
    // belongs to panel 0.
    int next = counters[index] + 1;
    if (next > last) next = first;
    // The counter is stored before the test, because testLock reads the counters afresh from the
    // controller and would otherwise judge the arrangement before this press.
    counters[index] = next;
    table.panels(*this)[index]->setPicture(next);
    testLock(lock);
}

// Reached from both panel and tile presses, since either can complete the puzzle. With the nine
// panels right but eight tiles uncovered, DPOpenCount is 8 and nothing happens; uncovering the
// ninth makes it 9, and that tile press schedules the opening.
void G::testLock(Lock lock) {
    const LockTable& table = lockTable(lock);
    const std::span<int> counters = table.counters(*this);
    // A match does not end the loop. The two flower-panel entries have the same counters and
    // differ only in the cloud flag, so a failed condition on the first must still let the second
    // be tried.
    for (const LockTable::Combination& combination : table.combinations) {
        if (!std::equal(counters.begin(), counters.end(), combination.counters.begin(),
                        combination.counters.end()))
            continue;
        const bool conditionsHold = std::all_of(combination.when.begin(), combination.when.end(),
                                                [this](const LockTable::FlagTest& test) {
                                                    return this->*test.flag == test.value;
                                                });
        // The opening is scheduled, not called, and the input block is not yet up during this half
        // second; the opening shows it as its first act.
        if (conditionsHold) invoke(combination.opening, 0.5);
    }
}

// --- The nine tiles ------------------------------------------------------------

// A tile press uncovers the tile and makes the puzzle test; unlike a panel
// press it cancels nothing.
#define QUORVANE_TILE_HANDLER_DEFINITION(tile) \
    void G::PushButtonDP##tile() {             \
        buttonDP##tile->hide();                \
        buttonDP##tile##On->show();            \
        imageDP##tile->show();                 \
        DPOpenCount += 1;                      \
        post("Play_Click");                    \
        testLock(Lock::DP);                    \
    }
// DPOpenCount rises before the test so that the ninth tile is already counted when its own press
// is judged. Hiding the tile's button keeps one tile from being counted twice.
QUORVANE_PUZZLE_TILES(QUORVANE_TILE_HANDLER_DEFINITION)
#undef QUORVANE_TILE_HANDLER_DEFINITION

// --- Openings: each starts 0.5 s after the solving press --------------------------

void G::OpenRatHouse() {
    // The block must cover the whole sequence: a panel press runs cancelInvoke, which would drop
    // the steps still waiting, including the one that restores the back control. The same holds
    // for the openings below.
    imageBlockTouch->show();
    invoke(&G::OpenRatHouseOn, 1.5);
    invoke(&G::OpenRatHouseOnOn, 3);
    invoke(&G::BlockTouchOff, 3);
    post("Play_Kati");
    post("SetB");
    volBridgeToprtpcA = 100;
    imageZoomRatDoorBack->hide();
}

void G::OpenRatHouseOn() {
    post("Play_Good");
    imageZoomRatDoorOpen->show();
    // The flag is set in this step, 1.5 s into the opening, and not at its start. The flower-panel
    // lock also requires it, so that lock cannot open before the rat house has.
    doesHaveRatHouseOpen = 1;
    SaveGamedata();
    for (SceneObject* door : {imageRatDoorOpen1, imageRatDoorOpen2, imageRatDoorOpen3, imageRatDoorOpen4,
                              imageRatDoorOpen5, imageRatDoorOpen1a, imageRatDoorOpen2a, imageRatDoorOpen3a,
                              imageRatDoorOpen4a, imageRatDoorOpen5a})
        door->show();
}

void G::OpenRatHouseOnOn() { imageZoomRatDoorBack->show(); }

void G::OpenOnPanel() {
    imageBlockTouch->show();
    // Delays count from this call, 0.5 s after the solving press: the panel opens at 1.5 s, the
    // item arrives at 3 s, and the back control and input return together at 4.5 s.
    invoke(&G::GetOnPanel, 1.5);
    invoke(&G::GetOnPanelOn, 3);
    invoke(&G::GetOnPanelOnOn, 4.5);
    invoke(&G::BlockTouchOff, 4.5);
    post("Play_Kati");
    imageZoomBox1PanelBack->hide();
}

void G::GetOnPanel() {
    post("Play_Po");
    imageZoomBox1PanelOpen->show();
    doesHaveOnPanel = 1;
    SaveGamedata();
}

void G::GetOnPanelOn() { giveItem(Item::OnPanel); }

void G::GetOnPanelOnOn() { imageZoomBox1PanelBack->show(); }

void G::OpenLantan() {
    imageBlockTouch->show();
    invoke(&G::GetFlower, 1.5);
    invoke(&G::GetFlowerOn, 3);
    invoke(&G::BlockTouchOff, 3);
    post("Play_Kati");
    imageZoomLantanBack->hide();
    // Stored at once, although the flower reaches the bar 1.5 s later. From here the combination's
    // test for 0 fails, so the lantern cannot schedule a second opening.
    doesHaveFlower = 1;
    SaveGamedata();
}

// The second half's counterpart of OpenLantan. It has its own flag and its own item step but
// shares GetFlowerOn, which only brings back the back control and so does not depend on the half.
void G::OpenLantanA() {
    imageBlockTouch->show();
    invoke(&G::GetFlowerA, 1.5);
    invoke(&G::GetFlowerOn, 3);
    invoke(&G::BlockTouchOff, 3);
    post("Play_Kati");
    imageZoomLantanBack->hide();
    doesHaveDarkFlower = 1;
    SaveGamedata();
}

void G::GetFlower() {
    imageZoomLantanOpen->show();
    giveItem(Item::Flower);
}

void G::GetFlowerA() {
    imageZoomLantanOpen->show();
    giveItem(Item::DarkFlower);
}

void G::GetFlowerOn() { imageZoomLantanBack->show(); }

void G::OpenPot() {
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, 3);
    invoke(&G::OpenPotOn, 1.5);
    invoke(&G::OpenPotOnOn, 3);
    post("Play_Kati");
    imageZoomPotBack->hide();
    imageZoomPictureBack->hide();
}

void G::OpenPotOn() {
    post("Play_PotBreak");
    // Shows the wheat's bar icon and close-up directly, as giveItem would, so that the breaking
    // sound is the only one posted in this step.
    buttonCItemIconUIWheat->show();
    buttonItemIconUIWheat->show();
    // Exact comparisons, so a story flag that is neither 0 nor 1 shows neither opened picture. The
    // hides further down cover the pictures of both halves and need no such choice.
    if (doesHaveAfterStory == 1) imageZoomPotDarkOpen->show();
    if (doesHaveAfterStory == 0) imageZoomPotOpen->show();
    imageZoomPotBreak->show();
    imagePotBreak->show();
    imagePotFlower->hide();
    imagePotDarkFlower->hide();
    imageZoomPotMove->hide();
    imageZoomPotDarkMove->hide();
    doesHaveWheat = 1;
    SaveGamedata();
}

void G::OpenPotOnOn() {
    imageZoomPotBack->show();
    imageZoomPictureBack->show();
}

void G::GetMoonPanel() {
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, 4.5);
    invoke(&G::GetMoonPanelOn, 1.5);
    invoke(&G::GetMoonPanelOnOn, 3);
    invoke(&G::GetMoonPanelOnOnOn, 4.5);
    post("Play_Kati");
    // This back control is not shown again by the later steps. The close-up itself is removed at
    // 1.5 s, and the last step shows the room's back control instead.
    imageZoomAngelPanelBack->hide();
}

void G::GetMoonPanelOn() {
    post("Play_Po");
    imageAngelPanelOpen->show();
    imageAngelPanelOpenSky->show();
    imageAngelPanelClose->hide();
    imageZoomAngelPanel->hide();
    buttonZoomAngelPanel->hide();
    doesHaveMoonPanel = 1;
    SaveGamedata();
}

void G::GetMoonPanelOnOn() { giveItem(Item::MoonPanel); }

void G::GetMoonPanelOnOnOn() { imageHevenRoomBack->show(); }

void G::OpenDevil() {
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, 2.5);
    invoke(&G::OpenDvOn, 1);
    invoke(&G::OpenDvOnOn, 2.5);
    post("Play_Kati");
    imageZoomDevilPanelBack->hide();
    // Records that the devil panel has been opened, not that the potion is in the bar: no step
    // here gives the item, and PushButtonGetPortion is its separate pickup. Being set at once, it
    // stops the combination from matching again.
    doesHavePortion = 1;
    SaveGamedata();
}

void G::OpenDvOn() {
    imageZoomDevilPanel->hide();
    imageZoomDevilPanelBack->show();
    imageZoomDevilPanelOn->show();
    post("Play_Good");
    // The potion lies in the room until it is picked up.
    imagePortion->show();
}

void G::OpenDvOnOn() { imageHellRoomBack->show(); }

void G::OpenHat() {
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, 4);
    invoke(&G::OpenHatOn, 1);
    invoke(&G::OpenHatOnOn, 2.5);
    invoke(&G::OpenHatOnOnOn, 4);
    post("Play_Kati");
    imageZoomHatBack->hide();
    imageZoomDuckBack->hide();
    // Both hat combinations require this flag to be 0, so taking the sun closes the way to the
    // second half's opening as well.
    doesHaveSun = 1;
    SaveGamedata();
}

void G::OpenHatOn() {
    buttonZoomHat->hide();
    imageZoomHat->hide();
    imageZoomDuckOpen->show();
    post("Play_Door");
}

void G::OpenHatOnOn() { giveItem(Item::Sun); }

void G::OpenHatOnOnOn() {
    imageZoomDuckBack->show();
    // Ends the input block directly, at the same 4 s for which OpenHat also scheduled
    // BlockTouchOff.
    imageBlockTouch->hide();
}

// Runs the same timetable as OpenHat, with the door at 1 s, the item at 2.5 s and the controls at
// 4 s, but gives the storm panel and switches the story over.
void G::OpenHatA() {
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, 4);
    invoke(&G::OpenHatOnA, 1);
    invoke(&G::OpenHatOnOnA, 2.5);
    invoke(&G::OpenHatOnOnOnA, 4);
    post("Play_Kati");
    imageZoomHatBack->hide();
    imageZoomDuckBack->hide();
    buttonWetherPanelA->show();
    // The second half begins; the sun stays unfound.
    doesHaveAfterStory = 1;
    // Both flags are set before the one save, so the stored record never has the second half begun
    // without the storm panel. The story flag takes effect immediately elsewhere: the lantern now
    // answers to its second combination, and the hint button reads the second half's rules.
    doesHaveStorm = 1;
    SaveGamedata();
}

void G::OpenHatOnA() {
    buttonZoomHat->hide();
    imageZoomHat->hide();
    imageZoomDuckOpenA->show();
    post("Play_Door");
}

void G::OpenHatOnOnA() { giveItem(Item::StormPanel); }

void G::OpenHatOnOnOnA() {
    imageZoomDuckBack->show();
    imageBlockTouch->hide();
}

void G::OpenFlower() {
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, 4);
    invoke(&G::OpenFPOn, 1);
    invoke(&G::OpenFPOnOn, 2.5);
    invoke(&G::OpenFPOnOnOn, 4);
    post("Play_Kati");
    imageZoomSnakeDoorBack->hide();
    imageDreamlessPuzzle->hide();
    imageDreamlessPuzzleA->show();
    // Set at the start of the opening, while the item follows at 2.5 s. Both flower-panel entries
    // test this flag for 0, so one opening retires the two of them.
    doesHaveSnakeDoorOpen = 1;
    SaveGamedata();
}

void G::OpenFPOn() {
    imageZoomSnakeDoorOpen->show();
    post("Play_Door");
}

void G::OpenFPOnOn() { giveItem(Item::Hasami); }

void G::OpenFPOnOnOn() { imageZoomSnakeDoorBack->show(); }

void G::OpenDreamlessPicture() {
    imageBlockTouch->show();
    // Only this step is scheduled here, and no BlockTouchOff, so the block stays up until
    // GetNeedleOnOn removes it. The chain must run to its end for input to return.
    invoke(&G::GetNeedle, 1.5);
    post("Play_Kati");
    imageZoomDreamlessPuzzleBack->hide();
}

// Unlike the other openings, the puzzle's later steps are scheduled here, from
// its second step, and the last one ends the input block itself.
void G::GetNeedle() {
    post("Play_Po");
    imageDreamlessPuzzleOpen->show();
    imageZoomDreamlessPuzzleOpen->show();
    // These delays count from this step, not from the opening. Measured from the solving press,
    // GetNeedle runs at 0.5 + 1.5 = 2 s, the needle arrives at 3.5 s and input returns at 5.5 s.
    invoke(&G::GetNeedleOn, 1.5);
    invoke(&G::GetNeedleOnOn, 3.5);
    // Besides retiring the puzzle, this flag is one of the conditions of the flower panel, which
    // therefore cannot open until the puzzle is solved.
    doesHaveNeedle = 1;
    SaveGamedata();
}

void G::GetNeedleOn() { giveItem(Item::Needle); }

void G::GetNeedleOnOn() {
    imageZoomDreamlessPuzzleBack->show();
    imageBlockTouch->hide();
}

}  // namespace quorvane
