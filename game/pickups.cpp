// Pickups: the button on a spot of the room takes what lies there into the
// item bar. Every pickup is one row of a table (game/pickup_table.h); the
// first half's are here, the second half's in uses_second_half.cpp, and one
// step below takes either.

#include "game/pickup_table.h"

#include <algorithm>
#include <vector>

namespace quorvane {

using G = QuorvaneGameManager;

namespace {

// Every pickup holds input for this long.
constexpr double kPickupSeconds = 1.5;

}  // namespace

std::span<const G::Pickup> G::pickups() {
    // clang-format off
    static const std::vector<Pickup> table = {
        {.handler = &G::PushButtonGetCockie, .hides = {&G::imageCockie, &G::imageCockieA},
         .gives = Item::Cockie, .sets = &G::doesHaveCockie},
        {.handler = &G::PushButtonGetCloudPanel, .hides = {&G::imageCloudPanel, &G::buttonCloudPanel},
         .gives = Item::Cloud, .sets = &G::doesHaveCloud},
        {.handler = &G::PushButtonGetDonuts, .hides = {&G::imageDonuts, &G::imageDonutsA},
         .gives = Item::Donuts, .sets = &G::doesHaveDonuts},
        {.handler = &G::PushButtonGetCheese, .hides = {&G::imageCheese},
         .gives = Item::Cheese, .sets = &G::doesHaveCheese},
        {.handler = &G::PushButtonGetApple, .hides = {&G::imageAppleOn},
         .shows = {&G::imageHorseRPaper, &G::buttonPaper}, .gives = Item::Apple, .sets = &G::doesHaveApple},
        // The paper at the horse is pulled, not taken: it uncovers the rain panel.
        {.handler = &G::PushButtonGetPaper, .hides = {&G::imageHorseROn, &G::buttonPaper},
         .shows = {&G::imageHorseROnOn, &G::buttonRainPanel}, .sets = &G::doesHavePaperOn, .sound = "Play_Rope"},
        {.handler = &G::PushButtonGetRainPanel, .hides = {&G::imageRainPanel, &G::buttonRainPanel},
         .gives = Item::RainPanel, .sets = &G::doesHaveRainPanel},
        {.handler = &G::PushButtonGetSpoon, .hides = {&G::imagePieTableSpoon},
         .gives = Item::Spoon, .sets = &G::doesHaveSpoon},
        {.handler = &G::PushButtonGetKey2, .hides = {&G::imageKey2On},
         .shows = {&G::imageKey2Off}, .gives = Item::Key2, .sets = &G::doesHaveKey2},
    };
    // clang-format on
    return table;
}

std::span<const G::Method> G::pickupMethods() {
    static constexpr Method kMethods[] = {
#define QUORVANE_PICKUP_ENTRY(handler) QUORVANE_GAME_METHOD(handler, Handler),
        QUORVANE_PICKUPS(QUORVANE_PICKUP_ENTRY)
#undef QUORVANE_PICKUP_ENTRY
    };
    return kMethods;
}

#define QUORVANE_PICKUP_DEFINITION(handler) \
    void G::handler() { pickUp(&G::handler); }
QUORVANE_PICKUPS(QUORVANE_PICKUP_DEFINITION)
#undef QUORVANE_PICKUP_DEFINITION

void G::pickUp(Member handler) {
    // Every pickup handler has its row in one of the tables; the game's tests
    // press each one.
    for (const std::span<const Pickup> table : {pickups(), secondHalfPickups()}) {
        const auto row = std::find_if(table.begin(), table.end(),
                                      [handler](const Pickup& pickup) { return pickup.handler == handler; });
        if (row != table.end()) return take(*row);
    }
}

void G::take(const Pickup& row) {
    if (!row.soundAtStart.empty()) post(row.soundAtStart);
    for (SceneObject* G::*object : row.hides) (this->*object)->hide();
    for (SceneObject* G::*object : row.shows) (this->*object)->show();
    if (row.gives) {
        giveItem(*row.gives, row.sound);
    } else {
        post(row.sound);
    }
    blockTouchFor(kPickupSeconds);
    this->*row.sets = 1;
    SaveGamedata();
}

void G::blockTouchFor(double seconds) {
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, seconds);
}

}  // namespace quorvane
