// The item uses of the first half: the held item applied at its spot. Each
// use is a row of one table (what it needs, what its press does at once) and
// the scripted steps that follow it; the apple cut, whose failing press still
// moves the apple, is written out below the table.

#include "game/item_use_table.h"

#include <algorithm>
#include <vector>

namespace quorvane {

using G = QuorvaneGameManager;

std::span<const G::ItemUse> G::firstHalfUses() {
    // clang-format off
    static const std::vector<ItemUse> table = {
        // The cookie for the octopus opens the right curtain.
        {.handler = &G::PushButtonSetCockie,
         .needs = {{&G::doesHaveCockie, 1}, {&G::doesHaveCartainROpen, 0}},
         .held = Item::Cockie, .sets = &G::doesHaveCartainROpen,
         .hides = {&G::imageZoomCockieMemo, &G::buttonOctopus, &G::buttonMemo},
         .shows = {&G::buttonCloudPanel, &G::imageZoomCartainROpen, &G::imageCartainROpen},
         .sounds = {"Play_Good"}, .blocks = {4},
         .followUps = {{&G::SetCockieOn, 2}, {&G::SetCockieOnOn, 4}}},
        // The needle pops the dog's balloon; the dog lets go of the bottle.
        {.handler = &G::PushButtonAwakeDog,
         .needs = {{&G::doesHaveNeedle, 1}, {&G::doesHaveAwakeDog, 0}},
         .held = Item::Needle, .sets = &G::doesHaveAwakeDog,
         .hides = {&G::imageDogBalloon}, .shows = {&G::imageSleepDog},
         .sounds = {"Play_Balloon"}, .blocks = {3},
         .followUps = {{&G::AwakeDog, 1.5}}},
        // The bottle poured at the grass. It lets go of the bottle, so that the
        // grass opens its close-up again afterwards.
        {.handler = &G::PushButtonGrassChampagne,
         .needs = {{&G::doesHaveAwakeDog, 1}, {&G::doesHaveGrassChampagne, 0}},
         .held = Item::Champagne, .sets = &G::doesHaveGrassChampagne,
         .hides = {&G::buttonLeft2, &G::buttonRight2},
         .shows = {&G::imageZoomGrassOnHorse, &G::imageGrassOnBottle},
         .sounds = {"Play_Good"}, .blocks = {3.5},
         .followUps = {{&G::GrassChampagne, 1}, {&G::GrassChampagneOn, 2}, {&G::GrassChampagneOnOn, 3.5}},
         .releases = true},
        // The donut for the dog: wall 4 changes and the music takes its third
        // state. Input comes back at 7.5 s, the wall's arrows only at 14 s.
        {.handler = &G::PushButtonSetDonuts,
         .needs = {{&G::doesHaveDonuts, 1}, {&G::doesHaveDogDonuts, 0}},
         .held = Item::Donuts, .sets = &G::doesHaveDogDonuts,
         .hides = {&G::buttonLeft4, &G::buttonRight4, &G::imageBirds, &G::imageDog, &G::imageSnake},
         .shows = {&G::imageZoomDogDonuts, &G::imageDogDonuts},
         .sounds = {"SetC", "Play_Good"}, .blocks = {7.5},
         .followUps = {{&G::SetDonuts, 1}, {&G::SetDonutsOn, 2}, {&G::SetDonutsOnOn, 6.5},
                       {&G::SetDonutsOnOnA, 7}, {&G::SetDonutsOnOnOn, 14}}},
        // The cheese on the rat's table brings the rat cook. Of its two blocks
        // the first ends input at 1.5 s, before the back controls return at 3 s.
        {.handler = &G::PushButtonSetCheese,
         .needs = {{&G::doesHaveAfterStory, 0}, {&G::doesHaveCheese, 1}, {&G::doesHaveSetCheese, 0}},
         .held = Item::Cheese, .sets = &G::doesHaveSetCheese,
         .hides = {&G::imageTableNothing, &G::imageZoomTableBack, &G::imageRatRoomBack},
         .shows = {&G::imageTableCheese, &G::imageZoomTableCheese, &G::imageRatCook, &G::buttonRatCook},
         .sounds = {"Play_Good"}, .blocks = {1.5, 3},
         .followUps = {{&G::SetCheese, 1.5}, {&G::SetCheeseOn, 3}}},
        // The rat cook peels the apple.
        {.handler = &G::PushButtonSetApple,
         .needs = {{&G::doesHaveApple, 1}, {&G::doesHaveAppleCook, 0}},
         .held = Item::Apple, .sets = &G::doesHaveAppleCook,
         .hides = {&G::imageRatRoomBack}, .shows = {&G::imageZoomAppleCook},
         .sounds = {"Play_Rat"}, .blocks = {3.5},
         .followUps = {{&G::AppleCook, 2}, {&G::AppleCookOn, 3.5}}},
        // The flower in the pot of the picture.
        {.handler = &G::PushButtonSetFlower,
         .needs = {{&G::doesHaveFlower, 1}, {&G::doesHaveSetFlower, 0}},
         .held = Item::Flower, .sets = &G::doesHaveSetFlower,
         .hides = {&G::imagePot, &G::imageZoomPictureBack},
         .shows = {&G::imagePotFlower, &G::imagePotShadow, &G::imageZoomPictureOpen},
         .sounds = {"Play_Good"}, .blocks = {6.5},
         .followUps = {{&G::SetFlower, 2}, {&G::SetFlowerOn, 5}, {&G::SetFlowerOnOn, 6.5}}},
        // The peel ties the left curtain open; the machine stands behind it.
        {.handler = &G::PushButtonSetApplePeel,
         .needs = {{&G::doesHaveAppleCook, 1}, {&G::doesHaveCartainLOpen, 0}},
         .held = Item::ApplePeel, .sets = &G::doesHaveCartainLOpen,
         .hides = {&G::buttonLeft3, &G::buttonRight3, &G::buttonCartainL},
         .shows = {&G::imageCartainLOpen, &G::imageRibbonBlack, &G::imageRibbon, &G::ButtonMachine},
         .fires = {{&G::CartainLAnimator, "On"}},
         .sounds = {"Play_Good"}, .blocks = {3.5},
         .followUps = {{&G::SetApplePeelOn, 3.5}}},
        // The pie before boy R, who eats it.
        {.handler = &G::PushButtonSetPie,
         .needs = {{&G::doesHavePie, 1}, {&G::doesHavePieTable, 0}},
         .held = Item::Pie, .sets = &G::doesHavePieTable,
         .shows = {&G::imagePieTableOn, &G::imageBoyROn},
         .fires = {{&G::BoyRAnimator, "Off"}},
         .sounds = {"Play_Good"}, .blocks = {5},
         .followUps = {{&G::SetPieSound, 1.8}, {&G::SetPieOn, 5}}},
        // The spoon at the jelly uncovers the key; taking it is a pickup.
        {.handler = &G::PushButtonSetSpoon,
         .needs = {{&G::doesHaveSpoon, 1}, {&G::doesHaveUseSpoon, 0}},
         .held = Item::Spoon, .sets = &G::doesHaveUseSpoon,
         .hides = {&G::imageKey2}, .shows = {&G::imageKey2On},
         .sounds = {"Play_Good"}, .blocks = {1.5}},
    };
    // clang-format on
    return table;
}

// The second half's branches of the four shared handlers (and its own uses)
// are rows of a table of their own (uses_second_half.cpp), tried after these
// by the same press.

std::span<const G::Method> G::firstHalfUseMethods() {
    static constexpr Method kMethods[] = {
#define QUORVANE_USE_ENTRY(handler) QUORVANE_GAME_METHOD(handler, Handler),
        QUORVANE_FIRST_HALF_USES(QUORVANE_USE_ENTRY)
#undef QUORVANE_USE_ENTRY
        QUORVANE_GAME_METHOD(PushButtonAppleCut, Handler),
#define QUORVANE_USE_FOLLOW_UP_ENTRY(step) QUORVANE_GAME_METHOD(step, FollowUp),
        QUORVANE_FIRST_HALF_USE_FOLLOW_UPS(QUORVANE_USE_FOLLOW_UP_ENTRY)
#undef QUORVANE_USE_FOLLOW_UP_ENTRY
    };
    return kMethods;
}

#define QUORVANE_USE_DEFINITION(handler) \
    void G::handler() { useHeldItem(&G::handler); }
QUORVANE_FIRST_HALF_USES(QUORVANE_USE_DEFINITION)
#undef QUORVANE_USE_DEFINITION

// Rows are tried one after the other, each against the flags as the rows
// before it left them. A press that meets no row does nothing and plays
// nothing; the held item stays held.
void G::useHeldItem(Member handler) {
    for (const std::span<const ItemUse> table : {firstHalfUses(), secondHalfUses()}) {
        for (const ItemUse& use : table) {
            if (use.handler != handler || !isHeld(use.held)) continue;
            const bool ready = std::all_of(use.needs.begin(), use.needs.end(), [this](const ItemUse::FlagTest& test) {
                return this->*test.flag == test.value;
            });
            if (ready) applyUse(use);
        }
    }
}

void G::applyUse(const ItemUse& use) {
    for (SceneObject* G::*object : use.hides) (this->*object)->hide();
    for (SceneObject* G::*object : use.shows) (this->*object)->show();
    for (const ItemUse::Trigger& fire : use.fires) (this->*fire.animator)->setTrigger(fire.trigger);
    for (const double seconds : use.blocks) blockTouchFor(seconds);
    for (const std::string_view sound : use.sounds) post(sound);
    useItem(use.held, use.sets);
    if (use.releases) releaseItem(use.held);
    for (const ItemUse::FollowUp& followUp : use.followUps) invoke(followUp.step, followUp.seconds);
}

// --- The cookie -----------------------------------------------------------------------

void G::SetCockieOn() {
    CartainRAnimator->setTrigger("On");
    OctopusAnimator->setTrigger("On");
    imageZoomCartainROpen->hide();
    imageOctopusOn->show();
    blockTouchFor(1.5);
}

void G::SetCockieOnOn() {
    imageCartainR->hide();
    imageOctopus->hide();
    imageAppleSub->hide();
    imageApple->show();
    setWallArrowsShown(WALL_3, true);
}

// --- The dog and the bottle -----------------------------------------------------------

void G::AwakeDog() {
    giveItem(Item::Champagne);
    imageDogChampagne->hide();
}

void G::GrassChampagne() { post("Play_Drink"); }

void G::GrassChampagneOn() { imageGrassChampagne->show(); }

void G::GrassChampagneOnOn() {
    setWallArrowsShown(WALL_2, true);
    imageGrassOnBottle->hide();
}

// --- The apple ------------------------------------------------------------------------

// A press without the scissors, or before the snake door is open, only makes
// the apple sway. A cut saves nothing until it lands, 2 s later.
void G::PushButtonAppleCut() {
    if (!(doesHaveSnakeDoorOpen == 1 && doesHaveAppleOn == 0 && _doesHaveOnHasami)) {
        AppleAnimator->setTrigger("Default");
        return;
    }
    imageBlockTouch->show();
    invoke(&G::AppleCut, 2);
    imageAppleHasami->show();
    setWallArrowsShown(WALL_3, false);
    post("Play_Hasami");
    post("Play_Good");
}

// Without the horse below it the apple falls and comes back on the next turn
// to wall 2 or 4, the scissors kept; with the horse it stays on the horse.
void G::AppleCut() {
    if (doesHaveSnakeDoorOpen == 1 && doesHaveAppleOn == 0 && doesHaveHorseOn == 0) {
        invoke(&G::BlockTouchOff, 3);
        invoke(&G::AppleCutOn, 3);
        AppleAnimator->setTrigger("Off");
        doesHaveAppleFall = 1;
        SaveGamedata();
        return;
    }
    if (doesHaveSnakeDoorOpen == 1 && doesHaveAppleOn == 0 && doesHaveHorseOn == 1) {
        invoke(&G::BlockTouchOff, 3);
        invoke(&G::AppleCutOnOn, 3);
        AppleAnimator->setTrigger("On");
        takeFromBar(Item::Hasami);
        doesHaveAppleOn = 1;
        SaveGamedata();
        return;
    }
    // Flags that fit neither case (a record holding a value other than 0 or 1)
    // must not leave the room blocked: the cut is called off, nothing saved.
    imageAppleHasami->hide();
    setWallArrowsShown(WALL_3, true);
    BlockTouchOff();
}

void G::AppleCutOn() {
    imageApple->hide();
    imageAppleHasami->hide();
    setWallArrowsShown(WALL_3, true);
}

void G::AppleCutOnOn() {
    imageApple->hide();
    imageAppleHasami->hide();
    imageAppleOn->show();
    setWallArrowsShown(WALL_3, true);
}

// --- The donut ------------------------------------------------------------------------

void G::SetDonuts() { post("Play_WaterDobon"); }

void G::SetDonutsOn() {
    imageBirdsSnake->show();
    imageZoomDogDonuts->hide();
    post("Play_Bird");
}

void G::SetDonutsOnOn() {
    imageWall4Anime1->show();
    imageDogDonutsOn->show();
}

void G::SetDonutsOnOnA() {
    imageWall4On->show();
    imageWall4Mountain->hide();
}

void G::SetDonutsOnOnOn() {
    imageWall4Anime1->hide();
    imageBirdsSnake->hide();
    setWallArrowsShown(WALL_4, true);
}

// --- The rat room ---------------------------------------------------------------------

void G::SetCheese() {
    imageCoffeeTable->show();
    post("Play_Po");
}

void G::SetCheeseOn() {
    imageZoomTableBack->show();
    imageRatRoomBack->show();
}

void G::AppleCook() {
    imageZoomAppleCook->hide();
    giveAppleOnAndPeel();
}

void G::AppleCookOn() { imageRatRoomBack->show(); }

// --- The pot, the curtain, the pie ------------------------------------------------------

void G::SetFlower() { post("Play_PotMove"); }

void G::SetFlowerOn() {
    imageZoomPotStay->hide();
    imageZoomPotMove->show();
}

void G::SetFlowerOnOn() { imageZoomPictureBack->show(); }

void G::SetApplePeelOn() {
    imageCartainL->hide();
    setWallArrowsShown(WALL_3, true);
    imageRibbon->show();
    buttonZoomShelf->show();
}

void G::SetPieSound() { post("Play_Meal"); }

void G::SetPieOn() { imageBoyR->hide(); }

}  // namespace quorvane
