// The item bar on a fake platform, for what a script cannot count: the one
// click of an inspect press and the combined apple-and-peel close-up.

#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvane {
namespace {

using fakes::Room;

// Selects the pie in the bar, then inspects it. The sound list is not cleared in between, so the
// single click must cover both presses.
TEST(ItemBar, InspectLeavesOnlyItsCloseUpAndClicksOnce) {
    Room room;
    QuorvaneGameManager& game = room.manager;  // every close-up starts shown here
    game.PushButtonItemIconUIDeathPiePanel();
    game.PushButtonOnItemIconUIDeathPie();
    EXPECT_TRUE(room["buttonCItemIconUIDeathPie"].isShown());
    EXPECT_FALSE(room["buttonCItemIconUIApplePeelOn"].isShown()) << "the combined close-up stayed";
    // Counting by name prefix catches any other close-up left open, not just the combined one
    // checked above.
    const auto shown = std::count_if(room.objects.begin(), room.objects.end(), [](const fakes::Object& o) {
        return o.name().starts_with("buttonCItemIconUI") && o.isShown();
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(room.sound.events, (std::vector<std::string>{"Play_Click"}));
    EXPECT_TRUE(game.isHeld(QuorvaneGameManager::Item::DeathPie)) << "inspecting dropped the item";
}

TEST(ItemBar, GiveAndUseKeepTheirContracts) {
    Room room;
    QuorvaneGameManager& game = room.manager;
    using Item = QuorvaneGameManager::Item;
    // Selects the needle first, so that the gains below have a selection they could disturb; the
    // sounds of this press are then cleared from the list.
    game.PushButtonItemIconUINeedle();
    room.sound.events.clear();

    game.giveItem(Item::Sun);  // a gain leaves the selection alone
    EXPECT_TRUE(room["buttonItemIconUISun"].isShown());
    EXPECT_TRUE(room["buttonCItemIconUISun"].isShown());
    EXPECT_TRUE(game.isHeld(Item::Needle));
    // A gain plays Play_Good unless the caller names another sound, and the apple and peel
    // together play it once, not once per item.
    game.giveItem(Item::Wheat, "Play_PotBreak");
    game.giveAppleOnAndPeel();
    EXPECT_EQ(room.sound.events, (std::vector<std::string>{"Play_Good", "Play_PotBreak", "Play_Good"}));
    EXPECT_TRUE(room["buttonCItemIconUIApplePeelOn"].isShown());

    // The member pointer names the progress flag that the use sets; it must reach the store as
    // P_AwakeDog.
    game.useItem(Item::Needle, &QuorvaneGameManager::doesHaveAwakeDog);
    EXPECT_FALSE(room["buttonItemIconUINeedle"].isShown());
    EXPECT_TRUE(room["buttonOnItemIconUINeedle"].isShown()) << "a use hides the bar icon only";
    EXPECT_TRUE(game.isHeld(Item::Needle)) << "a use keeps the selection";
    EXPECT_EQ(room.store.values.at("P_AwakeDog"), 1);
    // The count runs from the start of the test, so the single flush belongs to the use and the
    // gains before it must not flush.
    EXPECT_EQ(room.store.flushes, 1);
    // Dropping the selection is a separate step that the use leaves to its caller.
    game.releaseItem(Item::Needle);
    EXPECT_FALSE(game.isHeld(Item::Needle));
}

}  // namespace
}  // namespace quorvane
