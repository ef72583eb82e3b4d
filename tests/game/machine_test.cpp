// The mixer machine: each ingredient goes in once with its own animation and
// timing, and the check after it makes the first recipe that holds, or
// nothing.

#include "tests/game/game_fixture.h"

#include "game/progress_record.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace quorvane::testing {
namespace {

// One row of expectations per ingredient. The names are spelled out because they follow no single
// pattern: the selected item AppleOn is unlocked by P_AppleCook, and the handler for DeathDrink
// ends in Panel.
struct Ingredient {
    const char* stem;
    const char* select;  // its select handler
    const char* field;   // in the machine
    const char* found;   // the record key that puts it in the bar
    const char* trigger; // nullptr: none
    const char* goingIn;
    const char* inside;  // nullptr: the going-in picture stays
    // Counted from the press on the machine. Input stays blocked for the same time.
    double check;        // seconds to the check
};

const Ingredient kApple{"AppleOn", "PushButtonItemIconUIAppleOn", "doesHaveSetAppleOn", "P_AppleCook", "SetApple",
                        "imageSetAppleOn", "imageSetAppleOnBack", 4};
const Ingredient kWheat{"Wheat", "PushButtonItemIconUIWheat", "doesHaveSetWheat", "P_Wheat", "SetWheat",
                        "imageSetWheat", "imageSetWheatBack", 4};
// The switch is the exception the tests branch on: no animation trigger, no second picture, and a
// check after 1 s instead of 4. Its picture also stays when the machine is emptied.
const Ingredient kSwitch{"OnPanel", "PushButtonItemIconUIOnPanel", "doesHaveSetOnPanel", "P_OnPanel", nullptr,
                         "imageSetOnPanel", nullptr, 1};
const Ingredient kBottle{"DeathDrink", "PushButtonItemIconUIDeathDrinkPanel", "doesHaveSetDeathDrink",
                         "P_DeathDrink", "SetDeathDrink", "imageSetDeathDrink", "imageSetDeathDrinkBack", 4};
const Ingredient kBrokenKey{"KeyBreak", "PushButtonItemIconUIKeyBreak", "doesHaveSetKeyBreak", "P_KeyBreak",
                            "SetKey", "imageSetKeyBreak", "imageSetKeyBreakBack", 4};
const Ingredient kPotion{"Portion", "PushButtonItemIconUIPortion", "doesHaveSetPortion", "P_PortionGet",
                         "SetPortion", "imageSetPortion", "imageSetPortionBack", 4};
const Ingredient* const kIngredients[] = {&kApple, &kWheat, &kSwitch, &kBottle, &kBrokenKey, &kPotion};

// Flags of everything the machine can make. The tests go through all of them, so that a wrong
// product shows up as well as a missing one.
const char* const kProducts[] = {"doesHavePie", "doesHaveDeathPie", "doesHaveLastKey"};

// Turns a state field into its record key, doesHavePie into P_Pie. It cuts the first eight
// characters without looking at them, so the field has to start with doesHave.
std::string keyOf(const std::string& field) { return "P_" + field.substr(std::string_view("doesHave").size()); }

// Takes the record by value, so the shared base records stay as they are and calls can be nested.
std::map<std::string, int> plus(std::map<std::string, int> record, const std::string& key) {
    record[key] = 1;
    return record;
}

// Works on a copy like plus. Erasing a key that is not there changes nothing.
std::map<std::string, int> minus(std::map<std::string, int> record, const std::string& key) {
    record.erase(key);
    return record;
}

class MachineTest : public GameTest {
protected:
    // Triggers sent to the machine's animator, in order, as collected by the sink that restart
    // installs.
    std::vector<std::string> triggers;

    void restart(const std::map<std::string, int>& record) {
        // One test runs many games on the same store, so the saves of the last one have to go
        // before the next start.
        for (const auto& key : kProgressKeys) store.deleteKey(key);
        startGame(record);
        triggers.clear();
        // Installed after startGame, so triggers fired while the room is set up are not collected.
        tracer.setSink([this](const std::string& line) {
            const auto event = nlohmann::json::parse(line);
            // The call is tested first because at() throws on a missing key, and the && keeps the
            // animator from being looked up on other events.
            if (event.at("call") == "trigger" && event.at("animator") == "MachineAnimator")
                triggers.push_back(event.at("trigger"));
        });
    }
    // The machine takes the selected item, so the selection has to come first.
    void putIn(const Ingredient& ingredient) {
        press(ingredient.select);
        press("PushButtonSetMachine");
    }
    // Reads through a new store over the same folder, which shows what was saved and not just what
    // the game holds in memory. A missing key counts as 0.
    int saved(const std::string& field) const {
        engine::FileStore disk(folder, [](const std::string&) {});
        return disk.getInt(keyOf(field), 0);
    }
    // Looks for one name among the pending calls, since others may be waiting, such as those from
    // the start of the game.
    bool isPending(const std::string& method) const {
        const auto calls = pending();
        return std::find(calls.begin(), calls.end(), method) != calls.end();
    }
};

TEST_F(MachineTest, EachIngredientGoesInOnceAndSettles) {
    for (const Ingredient* i : kIngredients) {
        SCOPED_TRACE(i->stem);
        // Only the key that puts this ingredient in the bar, so the machine is empty and no recipe
        // can be completed.
        restart({{i->found, 1}});
        const std::string icon = std::string("buttonItemIconUI") + i->stem;
        ASSERT_TRUE(shown(icon));
        engine->clearSoundLog();
        putIn(*i);

        // The log was cleared before both presses, so this also shows that selecting the item is
        // silent.
        EXPECT_EQ(engine->soundLog(), std::vector<std::string>{"Play_Kati"});
        EXPECT_EQ(triggers, i->trigger ? std::vector<std::string>{i->trigger} : std::vector<std::string>{});
        EXPECT_TRUE(shown(i->goingIn));
        EXPECT_FALSE(shown(icon)) << "the ingredient leaves the bar";
        EXPECT_EQ(state().texts.at("item"), i->stem) << "and stays selected";
        EXPECT_EQ(state().values.at(i->field), 1);
        EXPECT_EQ(saved(i->field), 1) << "saved at the press";
        EXPECT_TRUE(isPending("CheckMachine"));

        // In already: a second press does nothing.
        engine->clearSoundLog();
        triggers.clear();
        // The item is still selected, so the press does reach the machine with an ingredient. It
        // is the flag set by the first press that has to stop it.
        press("PushButtonSetMachine");
        EXPECT_TRUE(engine->soundLog().empty());
        EXPECT_TRUE(triggers.empty());

        if (i->inside) {
            // The waits bracket each change by 0.05 s: going-in picture at 3.45, swapped at 3.5,
            // still blocked at 3.95, checked at 4.
            wait(3.45);
            EXPECT_TRUE(shown(i->goingIn));
            EXPECT_FALSE(shown(i->inside));
            wait(0.05);
            EXPECT_FALSE(shown(i->goingIn)) << "swapped at 3.5 s";
            EXPECT_TRUE(shown(i->inside));
            wait(0.45);
        } else {
            // The switch has no swap to watch, so this goes straight to 0.95 s. Both branches end
            // 0.05 s before the check.
            wait(i->check - 0.05);
        }
        EXPECT_TRUE(shown("imageBlockTouch")) << "blocked until the check";
        EXPECT_TRUE(isPending("CheckMachine"));
        wait(0.05);
        EXPECT_FALSE(shown("imageBlockTouch"));
        EXPECT_FALSE(isPending("CheckMachine"));
        // A lone ingredient makes nothing and stays in sight.
        EXPECT_TRUE(shown(i->inside ? i->inside : i->goingIn));
        for (const char* product : kProducts) EXPECT_EQ(state().values.at(product), 0) << product;
    }
}

TEST_F(MachineTest, TheCheckMakesTheFirstRecipeThatHolds) {
    struct Case {
        const char* name;
        // Must not contain the set key of the last ingredient, because putting in something that
        // is already in does nothing and no check would follow.
        std::map<std::string, int> record;  // what lies in the machine and the pot before
        const Ingredient& last;
        const char* product;  // nullptr: nothing is made
        const char* trigger;
        const char* item;
    };
    // Everything the pie needs but the wheat, which the cases put in last.
    const std::map<std::string, int> pieReady = {{"P_SetOnPanel", 1}, {"P_SetAppleOn", 1}, {"P_SetFlower", 1}};
    // Everything the death pie needs but the bottle.
    const std::map<std::string, int> deathPieReady = {
        {"P_AfterStory", 1}, {"P_SetOnPanel", 1}, {"P_SetAppleOn", 1}, {"P_SetWheat", 1}, {"P_SetDarkFlower", 1}};
    // The state once the death pie has been made. Its ingredients still count as set, so
    // P_DeathPie is what keeps the same recipe from holding again and lets the check get as far as
    // the last key.
    const std::map<std::string, int> afterDeathPie = plus(plus(deathPieReady, "P_SetDeathDrink"), "P_DeathPie");
    const Case cases[] = {
        {"pie", pieReady, kWheat, "doesHavePie", "CockPie", "Pie"},
        {"pie without the flower in the pot", minus(pieReady, "P_SetFlower"), kWheat, nullptr, nullptr, nullptr},
        {"pie in the second half", plus(pieReady, "P_AfterStory"), kWheat, nullptr, nullptr, nullptr},
        {"pie made once", plus(pieReady, "P_Pie"), kWheat, nullptr, nullptr, nullptr},
        {"death pie", deathPieReady, kBottle, "doesHaveDeathPie", "CockDeathPie", "DeathPie"},
        {"death pie without the bottle", minus(deathPieReady, "P_SetWheat"), kWheat, nullptr, nullptr, nullptr},
        {"death pie without the dark flower", minus(deathPieReady, "P_SetDarkFlower"), kBottle, nullptr, nullptr,
         nullptr},
        {"last key", plus(afterDeathPie, "P_SetKeyBreak"), kPotion, "doesHaveLastKey", "CockLastKey", "LastKey"},
        {"broken key alone", afterDeathPie, kBrokenKey, nullptr, nullptr, nullptr},
        {"last key in the first half", {{"P_SetKeyBreak", 1}}, kPotion, nullptr, nullptr, nullptr},
        // Both hold at the same check: the death pie is tested first.
        {"death pie before the last key", plus(plus(deathPieReady, "P_SetKeyBreak"), "P_SetPortion"), kBottle,
         "doesHaveDeathPie", "CockDeathPie", "DeathPie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart(c.record);
        // Some records start with a product already made, as in "pie made once" with P_Pie.
        // Comparing with the values before the check tells an old flag from a new one.
        std::map<std::string, long long> productsBefore;
        for (const char* product : kProducts) productsBefore[product] = state().values.at(product);
        // These records do not put the ingredient in the bar. The handlers are pressed by name, so
        // that makes no difference here.
        putIn(c.last);
        // Drops the sound and trigger of putting the ingredient in, leaving only what the check
        // itself causes.
        triggers.clear();
        engine->clearSoundLog();
        wait(c.last.check);
        EXPECT_FALSE(isPending("CheckMachine"));

        if (!c.product) {
            EXPECT_TRUE(engine->soundLog().empty()) << "heard " << engine->soundLog().front();
            EXPECT_TRUE(triggers.empty());
            for (const char* product : kProducts) EXPECT_EQ(state().values.at(product), productsBefore[product]);
            EXPECT_FALSE(shown("imageBlockTouch"));
            EXPECT_TRUE(shown(c.last.inside ? c.last.inside : c.last.goingIn)) << "the ingredients stay in";
            continue;
        }

        // The cooking starts at the check: flag saved, arrows away, smoke.
        EXPECT_EQ(engine->soundLog(), (std::vector<std::string>{"Play_Good", "Play_Mixer"}));
        EXPECT_EQ(triggers, std::vector<std::string>{c.trigger});
        for (const char* product : kProducts)
            EXPECT_EQ(state().values.at(product), product == std::string(c.product) ? 1 : productsBefore[product])
                << product;
        // Saved at the check, about 8 s before the product appears in the bar.
        EXPECT_EQ(saved(c.product), 1);
        EXPECT_TRUE(shown("imageMachineSmoke"));
        EXPECT_FALSE(shown("buttonLeft3"));
        EXPECT_FALSE(shown("buttonRight3"));
        EXPECT_TRUE(shown("imageBlockTouch"));

        // At 0.1 s the machine is empty but for the switch.
        wait(0.1);
        for (const Ingredient* i : kIngredients) {
            // Skips the switch, the one ingredient without an inside picture, which is tested on
            // its own below.
            if (!i->inside) continue;
            EXPECT_FALSE(shown(i->goingIn)) << i->goingIn;
            EXPECT_FALSE(shown(i->inside)) << i->inside;
        }
        EXPECT_EQ(shown("imageSetOnPanel"), c.record.contains("P_SetOnPanel"));

        const std::string icon = std::string("buttonItemIconUI") + c.item;
        // Measured from the check: 0.1 + 7.85 is 7.95 s, just before delivery, and the next 0.05 s
        // reaches 8.
        wait(7.85);
        EXPECT_FALSE(shown(icon));
        // The cooking began with the same Play_Good, so the log is emptied to hear the one that
        // comes with the delivery.
        engine->clearSoundLog();
        wait(0.05);
        EXPECT_TRUE(shown(icon)) << "delivered 8 s after the check";
        EXPECT_TRUE(shown(std::string("buttonCItemIconUI") + c.item));
        EXPECT_EQ(engine->soundLog(), std::vector<std::string>{"Play_Good"});
        EXPECT_FALSE(shown("imageMachineSmoke"));
        EXPECT_TRUE(shown("buttonSetPie1"));
        EXPECT_TRUE(shown("buttonSetPie2"));
        EXPECT_FALSE(shown("buttonRight3"));

        // At 8.5 s the arrows return and the block ends, half a second after the product arrived.
        wait(0.5);
        EXPECT_TRUE(shown("buttonLeft3"));
        EXPECT_TRUE(shown("buttonRight3"));
        EXPECT_FALSE(shown("imageBlockTouch"));
    }
}

TEST_F(MachineTest, FirstHalfPieInAnyOrderOfIngredients) {
    std::array<const Ingredient*, 3> order = {&kApple, &kSwitch, &kWheat};
    // next_permutation stops at the highest order, so it has to begin with the lowest to visit all
    // six. The pointers are sorted by address, so which order comes first is of no importance.
    std::sort(order.begin(), order.end());
    do {
        std::string name;
        for (const Ingredient* i : order) name += std::string(i->stem) + " ";
        SCOPED_TRACE(name);
        // Only the flower is in the pot and P_AfterStory is absent, so the recipe of the first
        // half applies and just the three ingredients are open.
        restart({{"P_SetFlower", 1}});
        for (const Ingredient* i : order) {
            EXPECT_EQ(state().values.at("doesHavePie"), 0) << "nothing is made before the last ingredient";
            putIn(*i);
            // Lets the check of this ingredient run before the next one goes in. After the last
            // one the clock therefore stands at the check that makes the pie.
            wait(i->check);
        }
        EXPECT_EQ(state().values.at("doesHavePie"), 1) << "made at the check after the last";
        wait(7.95);
        EXPECT_FALSE(shown("buttonItemIconUIPie"));
        wait(0.05);
        EXPECT_TRUE(shown("buttonItemIconUIPie"));
    } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace
}  // namespace quorvane::testing
