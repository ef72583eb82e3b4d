/*
 * Turns one macro list into the store keys under which the game's progress is kept. The list is
 * expanded once here into an array of key strings and again in progress_record.cpp into a table
 * pairing each key with its flag in the game manager. Scene start fills the flags through that
 * table, with 0 for a key the store lacks. Later a step sets its flag and calls SaveGamedata,
 * which writes every row and then flushes. Field and suffix are separate arguments because a field
 * can be renamed freely, while a changed suffix changes the stored key, so progress saved under
 * the old one reads as 0.
 */
#pragma once

// The progress record: the 71 progress flags in record order, as
// X(field, keySuffix). The order is the order of loading at scene start, of
// writing in SaveGamedata and (without ClearFirst) of deletion by new game.
// Everything else about the record (fields, key constants, the tables the
// loops run over) is generated from this one list.
#define QUORVANE_PROGRESS_RECORD(X)                                                          \
    X(doesHaveSun, Sun)                                                                      \
    X(doesHaveNeedle, Needle)                                                                \
    X(doesHaveSunPanelOn, SunPanelOn)                                                        \
    X(doesHaveCockie, Cockie)                                                                \
    X(doesHaveCartainROpen, CartainROpen)                                                    \
    X(doesHaveCloud, Cloud)                                                                  \
    X(doesHaveCloudPanelOn, CloudPanelOn)                                                    \
    X(doesHaveSnakeDoorOpen, SnakeDoorOpen)                                                  \
    X(doesHaveAwakeDog, AwakeDog)                                                            \
    X(doesHaveOnPanel, OnPanel)                                                              \
    X(doesHaveGrassChampagne, GrassChampagne)                                                \
    X(doesHaveHorseOn, HorseOn)                                                              \
    X(doesHaveHorseOnFirst, HorseOnFirst)                                                    \
    X(doesHaveAppleOn, AppleOn)                                                              \
    X(doesHaveApple, Apple)                                                                  \
    X(doesHaveAppleFall, AppleFall)                                                          \
    X(doesHaveRatHouseOpen, RatHouseOpen)                                                    \
    X(doesHaveFlower, Flower)                                                                \
    X(doesHaveSetFlower, SetFlower)                                                          \
    X(doesHavePaperOn, PaperOn)                                                              \
    X(doesHaveRainPanel, RainPanel)                                                          \
    X(doesHaveRainPanelOn, RainPanelOn)                                                      \
    X(doesHaveDonuts, Donuts)                                                                \
    X(doesHaveDogDonuts, DogDonuts)                                                          \
    X(doesHaveCheese, Cheese)                                                                \
    X(doesHaveSetCheese, SetCheese)                                                          \
    X(doesHaveAppleCook, AppleCook)                                                          \
    X(doesHaveWheat, Wheat)                                                                  \
    X(doesHaveCartainLOpen, CartainLOpen)                                                    \
    X(doesHaveSetAppleOn, SetAppleOn)                                                        \
    X(doesHaveSetWheat, SetWheat)                                                            \
    X(doesHaveSetOnPanel, SetOnPanel)                                                        \
    X(doesHavePie, Pie)                                                                      \
    X(doesHavePieTable, PieTable)                                                            \
    X(doesHaveBoyROpenFirst, BoyROpenFirst)                                                  \
    X(doesHaveSpoon, Spoon)                                                                  \
    X(doesHaveUseSpoon, UseSpoon)                                                            \
    X(doesHaveKey2, Key2)                                                                    \
    X(doesHaveMoonPanel, MoonPanel)                                                          \
    X(doesHaveMoonPanelOn, MoonPanelOn)                                                      \
    X(ClearFirst, ClearFirst)                                                                \
    X(doesHaveAfterStory, AfterStory)                                                        \
    X(doesHaveStorm, Storm)                                                                  \
    X(doesHaveStormPanelOnA, StormPanelOnA)                                                  \
    X(doesHaveCloudPanelOnA, CloudPanelOnA)                                                  \
    X(doesHaveRainPanelOnA, RainPanelOnA)                                                    \
    X(doesHaveMoonPanelOnA, MoonPanelOnA)                                                    \
    X(doesHaveEmblem, Emblem)                                                                \
    X(doesHaveEmblemOn, EmblemOn)                                                            \
    X(doesHaveDarkFlower, DarkFlower)                                                        \
    X(doesHaveSetDarkFlower, SetDarkFlower)                                                  \
    X(doesHaveDeathDrink, DeathDrink)                                                        \
    X(doesHaveSetDeathDrink, SetDeathDrink)                                                  \
    X(doesHaveDeathPie, DeathPie)                                                            \
    X(doesHaveDeathPieGet, DeathPieGet)                                                      \
    X(doesHaveDeathPieTable, DeathPieTable)                                                  \
    X(doesHaveSpoonDeath, SpoonDeath)                                                        \
    X(doesHavePortion, Portion)                                                              \
    X(doesHavePortionGet, PortionGet)                                                        \
    X(doesHaveUseSpoonA, UseSpoonA)                                                          \
    X(doesHaveKeyBreak, KeyBreak)                                                            \
    X(doesHaveHeart, Heart)                                                                  \
    X(doesHaveSetHeart, SetHeart)                                                            \
    X(doesHaveSewing, Sewing)                                                                \
    X(doesHaveUseSewing, UseSewing)                                                          \
    X(doesHaveLastPanel, LastPanel)                                                          \
    X(doesHaveLastPanelOnA, LastPanelOnA)                                                    \
    X(doesHaveLastPanelSetOn, LastPanelSetOn)                                                \
    X(doesHaveSetKeyBreak, SetKeyBreak)                                                      \
    X(doesHaveSetPortion, SetPortion)                                                        \
    X(doesHaveLastKey, LastKey)

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvane {

// Written out by hand so that code including only this header can recognise this one key without
// the game manager class. The same string also stands in kProgressKeys, produced by the ClearFirst
// row, so a loop over the keys that must spare it, as the deletion for a new game does, has to
// compare each key with this constant. The two spellings must stay equal: a static_assert in
// progress_record.cpp compares this one with the generated Key_ClearFirst, and renaming the suffix
// in the list alone stops the build there.
inline constexpr std::string_view kClearFirstKey = "P_ClearFirst";

// The keys of the record, in record order.
inline constexpr std::array kProgressKeys = {
#define QUORVANE_PROGRESS_KEY(field, suffix) std::string_view("P_" #suffix),
    QUORVANE_PROGRESS_RECORD(QUORVANE_PROGRESS_KEY)
#undef QUORVANE_PROGRESS_KEY
};
// The array's length is deduced from the list: each row becomes one string, as X(doesHaveSun, Sun)
// becomes "P_Sun", so 71 rows give 71 keys. A row dropped or added by accident stops the build
// here, and a deliberate change has to update this number and the count in the comment above the
// list. Only the count is tested: two rows swapped, or a suffix misspelt, still pass, although the
// second moves a flag to a different stored key. The flag table in progress_record.cpp is checked
// against this array's size, so both expansions have equally many rows.
static_assert(kProgressKeys.size() == 71);

}  // namespace quorvane
