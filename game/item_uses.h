#pragma once

// The pickups and item uses of the room, by handler.
//
// Pickup handlers, as X(handler): each takes the item of one spot into the
// bar (pickups.cpp has their table).
#define QUORVANE_PICKUPS(X)                                                                  \
    X(PushButtonGetCockie) X(PushButtonGetCloudPanel) X(PushButtonGetDonuts)                 \
    X(PushButtonGetCheese) X(PushButtonGetApple) X(PushButtonGetPaper)                      \
    X(PushButtonGetRainPanel) X(PushButtonGetSpoon) X(PushButtonGetKey2)

// Use handlers of the first half, as X(handler): each applies the held item
// at one spot (uses_first_half.cpp). PushButtonSetCheese, PushButtonSetFlower,
// PushButtonSetPie and PushButtonSetSpoon also serve the second half.
// PushButtonAppleCut is written out, since its failing press still moves the
// apple; every other use is its table row.
#define QUORVANE_FIRST_HALF_USES(X)                                                          \
    X(PushButtonSetCockie) X(PushButtonAwakeDog) X(PushButtonGrassChampagne)                 \
    X(PushButtonSetDonuts) X(PushButtonSetCheese) X(PushButtonSetApple)                      \
    X(PushButtonSetFlower) X(PushButtonSetApplePeel) X(PushButtonSetPie) X(PushButtonSetSpoon)

// The follow-ups of the first half's uses; they run only as delayed calls.
#define QUORVANE_FIRST_HALF_USE_FOLLOW_UPS(X)                                                \
    X(SetCockieOn) X(SetCockieOnOn) X(AwakeDog)                                              \
    X(GrassChampagne) X(GrassChampagneOn) X(GrassChampagneOnOn)                              \
    X(AppleCut) X(AppleCutOn) X(AppleCutOnOn)                                                \
    X(SetDonuts) X(SetDonutsOn) X(SetDonutsOnOn) X(SetDonutsOnOnA) X(SetDonutsOnOnOn)        \
    X(SetCheese) X(SetCheeseOn) X(AppleCook) X(AppleCookOn)                                  \
    X(SetFlower) X(SetFlowerOn) X(SetFlowerOnOn) X(SetApplePeelOn) X(SetPieSound) X(SetPieOn)

// The second half's own pickups, as X(handler) (uses_second_half.cpp has
// their table).
#define QUORVANE_SECOND_HALF_PICKUPS(X)                                                      \
    X(PushButtonGetEmblem) X(PushButtonGetHeart) X(PushButtonGetSewing)                      \
    X(PushButtonGetDeathDrink) X(PushButtonGetDeathPie) X(PushButtonGetPortion)              \
    X(PushButtonGetSpoonDeath) X(PushButtonGetKey2A)

// The second half's own uses, as X(handler); the second half's branches of
// the four shared handlers are rows of the same table (uses_second_half.cpp).
#define QUORVANE_SECOND_HALF_USES(X) X(PushButtonSetEmblem) X(PushButtonSetHeart) X(PushButtonSetSewing)

// The follow-ups of the second half's uses; they run only as delayed calls.
#define QUORVANE_SECOND_HALF_USE_FOLLOW_UPS(X)                                               \
    X(SetEmblemOn) X(SetHeart) X(SetHeartOn) X(SetHeartOnOn) X(SetSewing) X(SetSewingOn)     \
    X(SetCheeseA) X(SetFlowerDarkOn) X(SetPieOnA) X(SetDeathPieOn)
