// The item bar: selecting an item holds it ready, pressing the highlighted
// icon shows the item's close-up. Every member of an item comes from the
// item list, so a new item is one line there.

#include "game/quorvane_game_manager.h"

#include <array>
#include <cstddef>

namespace quorvane {
namespace {

using G = QuorvaneGameManager;

// The four members of each item, in item order, indexed by G::Item.
struct ItemMembers {
    SceneObject* G::*barIcon;
    SceneObject* G::*highlightedIcon;
    SceneObject* G::*closeUp;
};

}  // namespace

// Spelled out per item so that a handler can reach the private selection
// flags through its own member pointer.
#define QUORVANE_ITEM_MEMBERS(stem) \
    ItemMembers{&G::buttonItemIconUI##stem, &G::buttonOnItemIconUI##stem, &G::buttonCItemIconUI##stem},
static constexpr std::array kItemMembers = {QUORVANE_ITEMS(QUORVANE_ITEM_MEMBERS)};
#undef QUORVANE_ITEM_MEMBERS

// The method name must be expanded before it is spelled as a string.
#define QUORVANE_ITEM_METHOD(name) QUORVANE_GAME_METHOD(name, Handler)

std::span<const QuorvaneGameManager::Method> QuorvaneGameManager::itemBarMethods() {
#define QUORVANE_ITEM_METHODS(stem)                     \
    QUORVANE_ITEM_METHOD(QUORVANE_SELECT_HANDLER(stem)), \
        QUORVANE_ITEM_METHOD(PushButtonOnItemIconUI##stem),
    static constexpr Method kMethods[] = {
        QUORVANE_ITEMS(QUORVANE_ITEM_METHODS)
        QUORVANE_GAME_METHOD(ClearButtons, Handler),
    };
#undef QUORVANE_ITEM_METHODS
    return kMethods;
}

// Select: nothing else stays held; no sound, no save, close-ups untouched.
// Inspect: only this item's close-up remains, with one click.
#define QUORVANE_ITEM_HANDLERS(stem)                      \
    void QuorvaneGameManager::QUORVANE_SELECT_HANDLER(stem)() { \
        ItemOff();                                        \
        buttonOnItemIconUI##stem->show();                 \
        _doesHaveOn##stem = true;                         \
    }                                                     \
    void QuorvaneGameManager::PushButtonOnItemIconUI##stem() { \
        ClearButtons();                                   \
        post("Play_Click");                               \
        buttonCItemIconUI##stem->show();                  \
    }
QUORVANE_ITEMS(QUORVANE_ITEM_HANDLERS)
#undef QUORVANE_ITEM_HANDLERS

void QuorvaneGameManager::ItemOff() {
    for (const ItemMembers& item : kItemMembers) (this->*item.highlightedIcon)->hide();
#define QUORVANE_CLEAR_SELECTION(stem) _doesHaveOn##stem = false;
    QUORVANE_ITEMS(QUORVANE_CLEAR_SELECTION)
#undef QUORVANE_CLEAR_SELECTION
}

void QuorvaneGameManager::ClearButtons() {
    for (const ItemMembers& item : kItemMembers) (this->*item.closeUp)->hide();
    buttonCItemIconUIApplePeelOn->hide();
}

void QuorvaneGameManager::giveItem(Item item, std::string_view sound) {
    const ItemMembers& members = kItemMembers[static_cast<std::size_t>(item)];
    (this->*members.barIcon)->show();
    (this->*members.closeUp)->show();
    post(sound);
}

void QuorvaneGameManager::giveAppleOnAndPeel() {
    buttonItemIconUIAppleOn->show();
    buttonItemIconUIApplePeel->show();
    buttonCItemIconUIApplePeelOn->show();
    post("Play_Good");
}

bool QuorvaneGameManager::isHeld(Item item) const {
    switch (item) {
#define QUORVANE_HELD_CASE(stem) \
    case Item::stem: return _doesHaveOn##stem;
        QUORVANE_ITEMS(QUORVANE_HELD_CASE)
#undef QUORVANE_HELD_CASE
    }
    return false;
}

void QuorvaneGameManager::takeFromBar(Item item) {
    (this->*kItemMembers[static_cast<std::size_t>(item)].barIcon)->hide();
}

void QuorvaneGameManager::useItem(Item item, std::int32_t QuorvaneGameManager::*useFlag) {
    takeFromBar(item);
    this->*useFlag = 1;
    SaveGamedata();
}

void QuorvaneGameManager::releaseItem(Item item) {
    switch (item) {
#define QUORVANE_RELEASE_CASE(stem) \
    case Item::stem: _doesHaveOn##stem = false; return;
        QUORVANE_ITEMS(QUORVANE_RELEASE_CASE)
#undef QUORVANE_RELEASE_CASE
    }
}

}  // namespace quorvane
