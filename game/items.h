#pragma once

// The 32 items of the bar in item order, by stem. Each stem X gives the
// controller four members: buttonItemIconUI<X> (bar icon), buttonOnItemIconUI<X>
// (highlighted icon), buttonCItemIconUI<X> (close-up) and _doesHaveOn<X>
// (selection flag).
#define QUORVANE_ITEMS(X)                                                                    \
    X(Needle) X(Sun) X(Cockie) X(Cloud) X(Hasami) X(Champagne) X(OnPanel) X(Apple) X(Flower)  \
    X(RainPanel) X(Donuts) X(Cheese) X(AppleOn) X(ApplePeel) X(Wheat) X(Pie) X(Spoon)         \
    X(Key2) X(MoonPanel) X(AMemo) X(StormPanel) X(Emblem) X(DeathDrink) X(DeathPie)           \
    X(SpoonDeath) X(DarkFlower) X(KeyBreak) X(Heart) X(Portion) X(Sewing) X(LastPanel)        \
    X(LastKey)
