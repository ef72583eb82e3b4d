#pragma once

// Names of the item bar's press handlers, generated from the item list.
//
// Each item X has a select handler PushButtonItemIconUI<X> (its bar icon) and
// an inspect handler PushButtonOnItemIconUI<X> (its highlighted icon). Five
// select handlers carry "Panel" after the stem although their objects and
// flags do not; the scene binds them by those names.

#include "game/items.h"

#define QUORVANE_SELECT_NAME_Emblem ~, EmblemPanel
#define QUORVANE_SELECT_NAME_DeathDrink ~, DeathDrinkPanel
#define QUORVANE_SELECT_NAME_DeathPie ~, DeathPiePanel
#define QUORVANE_SELECT_NAME_SpoonDeath ~, SpoonDeathPanel
#define QUORVANE_SELECT_NAME_DarkFlower ~, DarkFlowerPanel

// The stem's select name: its entry above when it has one, else the stem.
// An entry expands to "~, Name", which moves Name into the second place.
#define QUORVANE_SECOND_(first, second, ...) second
#define QUORVANE_SECOND(...) QUORVANE_SECOND_(__VA_ARGS__)
#define QUORVANE_SELECT_NAME(stem) QUORVANE_SECOND(QUORVANE_SELECT_NAME_##stem, stem, ~)

#define QUORVANE_PASTE_(a, b) a##b
#define QUORVANE_PASTE(a, b) QUORVANE_PASTE_(a, b)

// PushButtonItemIconUINeedle, ..., PushButtonItemIconUIEmblemPanel, ...
#define QUORVANE_SELECT_HANDLER(stem) QUORVANE_PASTE(PushButtonItemIconUI, QUORVANE_SELECT_NAME(stem))
