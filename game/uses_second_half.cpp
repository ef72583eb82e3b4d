// The pickups and item uses of the second half, the darker replay of the
// room: its own pickups are one table, and its uses, together with its
// branches of the four handlers the halves share (cheese, flower, pie, spoon),
// are rows of the item-use table that the same presses try after the first
// half's rows.

#include "game/item_use_table.h"
#include "game/pickup_table.h"

#include <vector>

namespace quorvane {

using G = QuorvaneGameManager;

std::span<const G::Pickup> G::secondHalfPickups() {
    // clang-format off
    static const std::vector<Pickup> table = {
        {.handler = &G::PushButtonGetEmblem, .hides = {&G::imageEmblem2, &G::imageEmblem3},
         .gives = Item::Emblem, .sets = &G::doesHaveEmblem},
        // The heart floats in the water; taking it leaves the water calm.
        {.handler = &G::PushButtonGetHeart, .hides = {&G::imageHeart, &G::buttonHeart, &G::imageHeartWave},
         .shows = {&G::imageHeartWaveAfter}, .gives = Item::Heart, .sets = &G::doesHaveHeart},
        // The sewing set is greeted twice: at the press and as it lands in the bar.
        {.handler = &G::PushButtonGetSewing, .hides = {&G::imageSewing},
         .gives = Item::Sewing, .sets = &G::doesHaveSewing, .soundAtStart = "Play_Good"},
        {.handler = &G::PushButtonGetDeathDrink, .hides = {&G::imageDeathDrink, &G::imageDeathDrinkWall},
         .gives = Item::DeathDrink, .sets = &G::doesHaveDeathDrink},
        // A second way to the death pie, for a scene that offers it at the machine.
        {.handler = &G::PushButtonGetDeathPie, .hides = {&G::imageDeathPie, &G::ButtonDeathPie},
         .shows = {&G::buttonSetPie1, &G::buttonSetPie2}, .gives = Item::DeathPie, .sets = &G::doesHaveDeathPieGet},
        {.handler = &G::PushButtonGetPortion, .hides = {&G::imagePortion},
         .gives = Item::Portion, .sets = &G::doesHavePortionGet},
        {.handler = &G::PushButtonGetSpoonDeath, .hides = {&G::imageDeathPieTableSpoon},
         .gives = Item::SpoonDeath, .sets = &G::doesHaveSpoonDeath},
        {.handler = &G::PushButtonGetKey2A, .hides = {&G::imageKey2OnA},
         .shows = {&G::imageKey2Off}, .gives = Item::KeyBreak, .sets = &G::doesHaveKeyBreak},
    };
    // clang-format on
    return table;
}

std::span<const G::ItemUse> G::secondHalfUses() {
    // clang-format off
    static const std::vector<ItemUse> table = {
        // The cheese on the rat's table, as in the first half but for the
        // coffee table, which is the dark one. The first block ends input at
        // 1.5 s, before the back controls return at 3 s.
        {.handler = &G::PushButtonSetCheese,
         .needs = {{&G::doesHaveAfterStory, 1}, {&G::doesHaveCheese, 1}, {&G::doesHaveSetCheese, 0}},
         .held = Item::Cheese, .sets = &G::doesHaveSetCheese,
         .hides = {&G::imageTableNothing, &G::imageZoomTableBack, &G::imageRatRoomBack},
         .shows = {&G::imageTableCheese, &G::imageZoomTableCheese, &G::imageRatCook, &G::buttonRatCook},
         .sounds = {"Play_Good"}, .blocks = {1.5, 3},
         .followUps = {{&G::SetCheeseA, 1.5}, {&G::SetCheeseOn, 3}}},
        // The dark flower in the pot of the picture.
        {.handler = &G::PushButtonSetFlower,
         .needs = {{&G::doesHaveDarkFlower, 1}, {&G::doesHaveSetDarkFlower, 0}},
         .held = Item::DarkFlower, .sets = &G::doesHaveSetDarkFlower,
         .hides = {&G::imagePot, &G::imageZoomPictureBack},
         .shows = {&G::imagePotDarkFlower, &G::imagePotDarkShadow, &G::imageZoomPictureDarkOpen, &G::imageZoomPotDark},
         .sounds = {"Play_Good"}, .blocks = {6.5},
         .followUps = {{&G::SetFlower, 2}, {&G::SetFlowerDarkOn, 5}, {&G::SetFlowerOnOn, 6.5}}},
        // The death pie before both boys, who turn into ghosts at 5 s.
        {.handler = &G::PushButtonSetPie,
         .needs = {{&G::doesHaveDeathPie, 1}, {&G::doesHaveDeathPieTable, 0}},
         .held = Item::DeathPie, .sets = &G::doesHaveDeathPieTable,
         .shows = {&G::imageDeathPieTableOn, &G::imageBoyROnA, &G::imageBoyLOnA},
         .fires = {{&G::BoyRAnimator, "Off"}, {&G::BoyLAnimator, "Off"}},
         .sounds = {"Play_Good"}, .blocks = {5},
         .followUps = {{&G::SetPieSound, 1.8}, {&G::SetPieOnA, 5}, {&G::SetDeathPieOn, 5}}},
        // The death pie's spoon breaks the key in the jelly; taking it is a pickup.
        {.handler = &G::PushButtonSetSpoon,
         .needs = {{&G::doesHaveSpoonDeath, 1}, {&G::doesHaveUseSpoonA, 0}},
         .held = Item::SpoonDeath, .sets = &G::doesHaveUseSpoonA,
         .hides = {&G::imageKey2}, .shows = {&G::imageKey2OnA},
         .sounds = {"Play_KeyBreak"}, .blocks = {1.5}},
        // The devil's emblem opens the shelf.
        {.handler = &G::PushButtonSetEmblem,
         .needs = {{&G::doesHaveEmblem, 1}, {&G::doesHaveEmblemOn, 0}},
         .held = Item::Emblem, .sets = &G::doesHaveEmblemOn,
         .hides = {&G::imageZoomShelfBack}, .shows = {&G::imageZoomShelfAnime},
         .sounds = {"Play_Good"}, .blocks = {8},
         .followUps = {{&G::SetEmblemOn, 8}}},
        // The heart on the angel's chest; the sewing set comes out. Whether
        // the heart was picked up is not asked: holding it is enough.
        {.handler = &G::PushButtonSetHeart,
         .needs = {{&G::doesHaveSetHeart, 0}},
         .held = Item::Heart, .sets = &G::doesHaveSetHeart,
         .hides = {&G::imageHevenRoomBack}, .shows = {&G::imageSetHeart},
         .sounds = {"Play_Kati"}, .blocks = {4.5},
         .followUps = {{&G::SetHeart, 1.5}, {&G::SetHeartOn, 3}, {&G::SetHeartOnOn, 4.5}}},
        // The sewing set mends the teddy bear, which gives the last panel. Its
        // flag, set at the press, records both the mending and the panel.
        {.handler = &G::PushButtonSetSewing,
         .needs = {{&G::doesHaveLastPanel, 0}},
         .held = Item::Sewing, .sets = &G::doesHaveLastPanel,
         .hides = {&G::imageTeddyBear, &G::imageHellRoomBack}, .shows = {&G::imageTeddyBearOn},
         .sounds = {"Play_Kati"}, .blocks = {5},
         .followUps = {{&G::SetSewing, 3.5}, {&G::SetSewingOn, 5}}},
    };
    // clang-format on
    return table;
}

std::span<const G::Method> G::secondHalfMethods() {
    static constexpr Method kMethods[] = {
#define QUORVANE_SECOND_HALF_HANDLER_ENTRY(handler) QUORVANE_GAME_METHOD(handler, Handler),
        QUORVANE_SECOND_HALF_PICKUPS(QUORVANE_SECOND_HALF_HANDLER_ENTRY)
        QUORVANE_SECOND_HALF_USES(QUORVANE_SECOND_HALF_HANDLER_ENTRY)
#undef QUORVANE_SECOND_HALF_HANDLER_ENTRY
#define QUORVANE_SECOND_HALF_FOLLOW_UP_ENTRY(step) QUORVANE_GAME_METHOD(step, FollowUp),
        QUORVANE_SECOND_HALF_USE_FOLLOW_UPS(QUORVANE_SECOND_HALF_FOLLOW_UP_ENTRY)
#undef QUORVANE_SECOND_HALF_FOLLOW_UP_ENTRY
    };
    return kMethods;
}

#define QUORVANE_SECOND_HALF_PICKUP_DEFINITION(handler) \
    void G::handler() { pickUp(&G::handler); }
QUORVANE_SECOND_HALF_PICKUPS(QUORVANE_SECOND_HALF_PICKUP_DEFINITION)
#undef QUORVANE_SECOND_HALF_PICKUP_DEFINITION

#define QUORVANE_SECOND_HALF_USE_DEFINITION(handler) \
    void G::handler() { useHeldItem(&G::handler); }
QUORVANE_SECOND_HALF_USES(QUORVANE_SECOND_HALF_USE_DEFINITION)
#undef QUORVANE_SECOND_HALF_USE_DEFINITION

// --- The shared handlers' second-half steps ---------------------------------------------

void G::SetCheeseA() {
    imageCoffeeTableA->show();
    post("Play_Po");
}

void G::SetFlowerDarkOn() {
    imageZoomPotDarkStay->hide();
    imageZoomPotDarkMove->show();
}

// The boys' pictures go and their ghosts come in the same instant.
void G::SetPieOnA() {
    imageBoyR->hide();
    imageBoyL->hide();
}

void G::SetDeathPieOn() {
    imageBoyRGhost->show();
    imageBoyLGhost->show();
}

// --- The shelf, the heaven room and the hell room ---------------------------------------

void G::SetEmblemOn() {
    imageZoomShelfAnime->hide();
    imageShelfOpen->show();
    imageZoomShelfBack->show();
    imageZoomShelfOpen->show();
}

void G::SetHeart() { imageSetHeartArm->show(); }

void G::SetHeartOn() { imageSewing->show(); }

void G::SetHeartOnOn() { imageHevenRoomBack->show(); }

// The panel comes 3.5 s after the press that saved it; a restart in between
// shows it from the flag.
void G::SetSewing() { giveItem(Item::LastPanel); }

void G::SetSewingOn() { imageHellRoomBack->show(); }

}  // namespace quorvane
