// The mixer machine behind the left curtain of wall 3: ingredients go in one
// at a time, and the check after each makes the first recipe that holds.
// One table of ingredients, one of recipes, and the steps that run over them.

#include "game/quorvane_game_manager.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace quorvane {

using G = QuorvaneGameManager;

namespace {

// An ingredient drops in and settles before the check; the switch only clicks
// into place.
constexpr double kSettleSeconds = 3.5;
constexpr double kIngredientCheckSeconds = 4.0;
constexpr double kSwitchCheckSeconds = 1.0;
// The cooking: the machine empties at once, the product comes out, then the
// player may turn away.
constexpr double kEmptySeconds = 0.1;
constexpr double kDeliverySeconds = 8.0;
constexpr double kCookingSeconds = 8.5;

}  // namespace

struct G::Ingredient {
    Item item;  // its selection flag says it is held
    std::int32_t G::*inMachine;
    std::string_view trigger;  // on MachineAnimator as it goes in; empty: none
    SceneObject* G::*goingIn;
    SceneObject* G::*inside;  // replaces goingIn once settled; nullptr: goingIn stays
    Member settle;            // the follow-up that swaps the two; nullptr: none
    double checkSeconds;      // the input block lasts as long
};

struct G::Recipe {
    // A flag compared with an exact value: a stored 2 is neither 1 nor 0.
    struct FlagTest {
        std::int32_t G::*flag;
        std::int32_t value;
    };
    std::vector<FlagTest> when;
    std::string_view trigger;  // the cooking animation
    std::int32_t G::*product;
    Member delivery;
    Member end;
};

std::span<const G::Ingredient> G::ingredients() {
    // In the order a press tries them. The switch is the odd row: no
    // animation, its picture stays, and a shorter wait for the check.
    static const Ingredient kIngredients[] = {
        {Item::AppleOn, &G::doesHaveSetAppleOn, "SetApple", &G::imageSetAppleOn, &G::imageSetAppleOnBack,
         &G::SetAppleOnOn, kIngredientCheckSeconds},
        {Item::Wheat, &G::doesHaveSetWheat, "SetWheat", &G::imageSetWheat, &G::imageSetWheatBack, &G::SetWheatOn,
         kIngredientCheckSeconds},
        {Item::OnPanel, &G::doesHaveSetOnPanel, {}, &G::imageSetOnPanel, nullptr, nullptr,
         kSwitchCheckSeconds},
        {Item::DeathDrink, &G::doesHaveSetDeathDrink, "SetDeathDrink", &G::imageSetDeathDrink,
         &G::imageSetDeathDrinkBack, &G::SetDeathDrinkOn, kIngredientCheckSeconds},
        {Item::KeyBreak, &G::doesHaveSetKeyBreak, "SetKey", &G::imageSetKeyBreak, &G::imageSetKeyBreakBack,
         &G::SetKeyBreakOn, kIngredientCheckSeconds},
        {Item::Portion, &G::doesHaveSetPortion, "SetPortion", &G::imageSetPortion, &G::imageSetPortionBack,
         &G::SetPortionOn, kIngredientCheckSeconds},
    };
    return kIngredients;
}

std::span<const G::Recipe> G::recipes() {
    // Tested in this order; the first that holds is made. The pie and the
    // death pie both begin with the switch and the apple, so a machine
    // without them goes straight on to the last key. The flower and the dark
    // flower are not ingredients: they are in the pot.
    static const std::vector<Recipe> kRecipes = {
        {{{&G::doesHaveSetOnPanel, 1},
          {&G::doesHaveSetAppleOn, 1},
          {&G::doesHaveSetWheat, 1},
          {&G::doesHaveSetFlower, 1},
          {&G::doesHavePie, 0},
          {&G::doesHaveAfterStory, 0}},
         "CockPie", &G::doesHavePie, &G::GetPie, &G::CheckMachineOn},
        {{{&G::doesHaveSetOnPanel, 1},
          {&G::doesHaveSetAppleOn, 1},
          {&G::doesHaveSetWheat, 1},
          {&G::doesHaveSetDarkFlower, 1},
          {&G::doesHaveSetDeathDrink, 1},
          {&G::doesHaveDeathPie, 0},
          {&G::doesHaveAfterStory, 1}},
         "CockDeathPie", &G::doesHaveDeathPie, &G::GetDeathPie, &G::CheckMachineAOn},
        {{{&G::doesHaveSetKeyBreak, 1},
          {&G::doesHaveSetPortion, 1},
          {&G::doesHaveLastKey, 0},
          {&G::doesHaveAfterStory, 1}},
         "CockLastKey", &G::doesHaveLastKey, &G::GetLastKey, &G::CheckMachineAOn},
    };
    return kRecipes;
}

std::span<const G::Method> G::machineMethods() {
    static constexpr Method kMethods[] = {
        QUORVANE_GAME_METHOD(PushButtonSetMachine, Handler),
        QUORVANE_GAME_METHOD(SetAppleOnOn, FollowUp),
        QUORVANE_GAME_METHOD(SetWheatOn, FollowUp),
        QUORVANE_GAME_METHOD(SetDeathDrinkOn, FollowUp),
        QUORVANE_GAME_METHOD(SetKeyBreakOn, FollowUp),
        QUORVANE_GAME_METHOD(SetPortionOn, FollowUp),
        QUORVANE_GAME_METHOD(CheckMachine, FollowUp),
        QUORVANE_GAME_METHOD(CheckMachineBack, FollowUp),
        QUORVANE_GAME_METHOD(GetPie, FollowUp),
        QUORVANE_GAME_METHOD(GetDeathPie, FollowUp),
        QUORVANE_GAME_METHOD(GetLastKey, FollowUp),
        QUORVANE_GAME_METHOD(CheckMachineOn, FollowUp),
        QUORVANE_GAME_METHOD(CheckMachineAOn, FollowUp),
    };
    return kMethods;
}

// --- Putting an ingredient in ---------------------------------------------------------

// Whether the item was ever found is not asked, and it stays selected: its
// own flag keeps it from going in twice.
void G::PushButtonSetMachine() {
    for (const Ingredient& ingredient : ingredients())
        if (this->*ingredient.inMachine == 0 && isHeld(ingredient.item)) putIn(ingredient);
}

// The block lasts until the check, so no second ingredient can go in before
// the check of the first has run.
void G::putIn(const Ingredient& ingredient) {
    (this->*ingredient.goingIn)->show();
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, ingredient.checkSeconds);
    if (!ingredient.trigger.empty()) MachineAnimator->setTrigger(ingredient.trigger);
    if (ingredient.settle) invoke(ingredient.settle, kSettleSeconds);
    post("Play_Kati");
    takeFromBar(ingredient.item);
    this->*ingredient.inMachine = 1;
    invoke(&G::CheckMachine, ingredient.checkSeconds);
    SaveGamedata();
}

void G::swapIngredient(Item item) {
    for (const Ingredient& ingredient : ingredients()) {
        if (ingredient.item != item || !ingredient.inside) continue;
        (this->*ingredient.goingIn)->hide();
        (this->*ingredient.inside)->show();
    }
}

void G::SetAppleOnOn() { swapIngredient(Item::AppleOn); }
void G::SetWheatOn() { swapIngredient(Item::Wheat); }
void G::SetDeathDrinkOn() { swapIngredient(Item::DeathDrink); }
void G::SetKeyBreakOn() { swapIngredient(Item::KeyBreak); }
void G::SetPortionOn() { swapIngredient(Item::Portion); }

// --- The check and the cooking -------------------------------------------------------------

// A check that finds nothing leaves the ingredients lying inside; only the
// next ingredient brings another check.
void G::CheckMachine() {
    const auto holds = [this](const Recipe::FlagTest& test) { return this->*test.flag == test.value; };
    for (const Recipe& recipe : recipes()) {
        if (!std::all_of(recipe.when.begin(), recipe.when.end(), holds)) continue;
        cook(recipe);
        return;
    }
}

// The check runs seconds after the last ingredient went in, and the
// ingredient is saved at once. A game closed in between comes back with the
// product in the bar (start-up restores it from the machine's slots) but its
// flag unset, and nothing would ever run the check again: the pie could not
// be set and the last door would not open. Scene start finishes such a check
// without the cooking moment: it sets the product's flag and saves.
void G::finishInterruptedCheck() {
    const auto holds = [this](const Recipe::FlagTest& test) { return this->*test.flag == test.value; };
    for (const Recipe& recipe : recipes()) {
        if (!std::all_of(recipe.when.begin(), recipe.when.end(), holds)) continue;
        this->*recipe.product = 1;
        SaveGamedata();
        return;
    }
}

// The product is saved as the cooking starts; a restart before the delivery
// finds it in the bar (startup.cpp).
void G::cook(const Recipe& recipe) {
    setWallArrowsShown(WALL_3, false);
    post("Play_Good");
    post("Play_Mixer");
    MachineAnimator->setTrigger(recipe.trigger);
    invoke(&G::CheckMachineBack, kEmptySeconds);
    imageMachineSmoke->show();
    invoke(recipe.end, kCookingSeconds);
    invoke(recipe.delivery, kDeliverySeconds);
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, kCookingSeconds);
    this->*recipe.product = 1;
    SaveGamedata();
}

// Everything that went in is used up; the switch stays in its place.
void G::CheckMachineBack() {
    for (const Ingredient& ingredient : ingredients()) {
        if (!ingredient.inside) continue;
        (this->*ingredient.inside)->hide();
        (this->*ingredient.goingIn)->hide();
    }
}

// Every product comes out with the table spots shown, the last key's too.
void G::deliver(Item product) {
    imageMachineSmoke->hide();
    buttonSetPie1->show();
    buttonSetPie2->show();
    giveItem(product);
}

void G::GetPie() { deliver(Item::Pie); }
void G::GetDeathPie() { deliver(Item::DeathPie); }
void G::GetLastKey() { deliver(Item::LastKey); }

void G::CheckMachineOn() { setWallArrowsShown(WALL_3, true); }
void G::CheckMachineAOn() { setWallArrowsShown(WALL_3, true); }

}  // namespace quorvane
