// Scene start: the start blackout, the record, the lock counters, the music,
// the room rebuilt from the progress flags, and the dialog texts.

#include "game/quorvane_game_manager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace quorvane {
namespace {

// Copies a lock's start values into its counters; a list of the wrong length
// does not compile.
template <std::size_t Length, std::size_t Given>
void writeStart(std::array<int, Length>& counters, const int (&values)[Given]) {
    // Both lengths are deduced from the arguments. Without this check a list one value short would
    // leave the last counter at its old value, and one value too long would write past the array.
    static_assert(Given == Length, "a start value for every panel of the lock");
    std::copy(std::begin(values), std::end(values), counters.begin());
}

}  // namespace

std::span<const QuorvaneGameManager::Method> QuorvaneGameManager::startupMethods() {
    // All three are entered as FollowUp because they run from delayed calls, not from buttons:
    // start() schedules the first, and rows 18 and 27 of restoreRoom() schedule the other two. A
    // method scheduled from this file needs its entry here, since delayed calls know methods
    // through this table.
    static constexpr Method kMethods[] = {
        QUORVANE_GAME_METHOD(StartBlackOutOff, FollowUp),
        QUORVANE_GAME_METHOD(BGMContinueSetB, FollowUp),
        QUORVANE_GAME_METHOD(BGMContinueSetC, FollowUp),
    };
    // The array is static, so the span stays valid after the return and methodTable() can copy
    // from it.
    return kMethods;
}

// The order matters. The flags are 0 until loadGamedata() has run, so restoreRoom() placed before
// it would find no progress and leave the room as the scene file has it.
void QuorvaneGameManager::start() {
    // Shown before anything else, so the objects switched on and off below change behind the
    // blackout.
    imageStartBlackOut->show();
    // Counted from here, not from the end of the restoration. The music changes that restoreRoom()
    // may schedule are due 15 s ahead, about 10 s after this blackout lifts.
    invoke(&QuorvaneGameManager::StartBlackOutOff, 5.0);
    loadGamedata();
    writeCounterStarts();
    // The music set is chosen before the music is started. Progress does not matter yet: a later
    // set is posted by the delayed calls of rows 18 and 27.
    post("SetA");
    post("Play_QuorvaneBGM");
    restoreRoom();
    // Comes after the rows, so whatever it shows or hides is not overridden by them.
    finishInterruptedCheck();
    setDialogTexts();
}

// Reads no progress flag, so the counters begin at the same positions on every scene start, even
// for a lock that is already open. Only the counters are written; no panel is told to change its
// picture here, so these values have to agree with the pictures the scene shows at first.
void QuorvaneGameManager::writeCounterStarts() {
    // The lantern and pot locks keep the zeros they were created with.
    writeStart(buttonHatNumber, {0, 3, 6, 9, 12});
    // The nine tiles share one picture list. Tile k starts on picture k, counted from 0, so the
    // first holds DP1 (0), the last holds DP9 (8), and no two start alike.
    writeStart(buttonDPColor, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // Four panels with four different shared pictures, OP1 to OP4.
    writeStart(buttonOPColor, {0, 1, 2, 3});
    // All six panels start on index 2, which is GP3, the last of the three pictures.
    writeStart(buttonGPColor, {2, 2, 2, 2, 2, 2});
    // All four panels start on index 1, which is AP2, not on the first picture.
    writeStart(buttonAPColor, {1, 1, 1, 1});
    // A banded lock: panel k owns pictures 5k to 5k + 4 and starts on the first of them. Panel 2,
    // counted from 0, starts at 10, which is F31. A value from another band would make the panel
    // show a picture that belongs to a different panel. The hat lock follows the same pattern with
    // bands of three.
    writeStart(buttonFPColor, {0, 5, 10, 15, 20});
    // Bands of four pictures: panel 1 starts at 4, which is D21, and panel 4 at 16, which is D51.
    writeStart(buttonDvColor, {0, 4, 8, 12, 16});
}

// Replays the saved progress onto the freshly loaded scene. A row changes only the objects it
// names, so anything no row touches keeps the visibility the scene gave it. Each row needs at
// least one flag equal to 1, so with a new record, where all flags are 0, no row applies.
void QuorvaneGameManager::restoreRoom() {
    using G = QuorvaneGameManager;
    using ObjectField = SceneObject* G::*;

    // A flag compared with an exact value: a stored 2 is neither 1 nor 0.
    struct FlagTest {
        // A pointer to member, not a value: the static table is built once, and the flag is read
        // from the current controller when the row is tested.
        std::int32_t G::*flag;
        std::int32_t value;
    };
    // An object a row shows only when a further flag test holds.
    struct Variant {
        // Tested on top of the row's own conditions, so a variant can show its object only when
        // the whole row applies.
        FlagTest when;
        ObjectField show;
    };
    // The entries below name these members, and C++20 accepts such names only in declaration
    // order. Moving a member here means reordering the entries as well.
    struct Row {
        // An empty list would count as fulfilled, so a row without conditions would apply on every
        // start.
        std::vector<FlagTest> when;  // all of them must hold
        std::vector<ObjectField> show;
        std::vector<ObjectField> hide;
        // Empty for rows that look the same in both halves of the story. Where the halves differ,
        // the tests on doesHaveAfterStory pick the object.
        std::vector<Variant> variants = {};
        // Left false, a row still applies when none of its variants holds and merely shows no
        // extra object. Row 35 works that way, while row 29 sets it to true.
        bool needsVariant = false;   // the row applies only when one variant holds
        // The table is static and belongs to no instance, so these functions capture nothing and
        // get the controller as their argument. Null means the row has nothing beyond its objects.
        void (*also)(G&) = nullptr;  // sounds, delayed calls, triggers, mix targets
    };

    // What lies in the mixer machine; a finished product clears all of it.
    static const std::vector<ObjectField> machineSlots = {
        &G::imageSetAppleOnBack, &G::imageSetWheatBack, &G::imageSetDeathDrinkBack,
        &G::imageSetPortionBack, &G::imageSetKeyBreakBack, &G::imageSetAppleOn,
        &G::imageSetWheat,       &G::imageSetDeathDrink, &G::imageSetPortion,
        &G::imageSetKeyBreak,
    };

    // Applied in this order; a later row overrides an earlier one where both
    // touch the same object (an item shown when found is hidden once used).
    static const std::vector<Row> rows = {
        // 1
        {.when = {{&G::ClearFirst, 1}},
         .show = {&G::buttonItemIconUIAMemo},
         .hide = {}},
        // 2
        {.when = {{&G::doesHaveSun, 1}},
         .show = {&G::imageZoomDuckOpen, &G::buttonItemIconUISun},
         .hide = {&G::buttonZoomHat}},
        // 3
        {.when = {{&G::doesHaveStorm, 1}},
         .show = {&G::buttonWetherPanelA, &G::imageZoomDuckOpenA, &G::buttonItemIconUIStormPanel},
         .hide = {&G::buttonZoomHat, &G::imageZoomHat}},
        // 4
        {.when = {{&G::doesHaveNeedle, 1}},
         .show = {&G::imageDreamlessPuzzleOpen, &G::imageZoomDreamlessPuzzleOpen,
                  &G::buttonItemIconUINeedle},
         .hide = {}},
        // 5
        {.when = {{&G::doesHaveSunPanelOn, 1}},
         .show = {&G::imageRoom1WeatherSun, &G::imageWeatherSun, &G::imageZoomWeatherSun},
         .hide = {&G::buttonItemIconUISun}},
        // 6
        {.when = {{&G::doesHaveStormPanelOnA, 1}},
         .show = {&G::imageRoom1WeatherStormA, &G::imageWeatherStormA, &G::imageZoomWeatherStormA},
         .hide = {&G::buttonItemIconUIStormPanel},
         .also = [](G& g) { g.post("Play_Storm"); }},
        // 7
        {.when = {{&G::doesHaveCockie, 1}},
         .show = {&G::buttonItemIconUICockie},
         .hide = {&G::imageCockie, &G::imageCockieA}},
        // 8
        {.when = {{&G::doesHaveCartainROpen, 1}},
         .show = {&G::buttonCloudPanel, &G::imageCartainROpen, &G::imageOctopusOn, &G::imageApple},
         .hide = {&G::buttonOctopus, &G::buttonMemo, &G::buttonItemIconUICockie, &G::imageCartainR,
                  &G::imageOctopus, &G::imageAppleSub}},
        // 9
        {.when = {{&G::doesHaveCloud, 1}},
         .show = {&G::buttonItemIconUICloud},
         .hide = {&G::imageCloudPanel, &G::buttonCloudPanel}},
        // 10
        {.when = {{&G::doesHaveCloudPanelOn, 1}},
         .show = {&G::imageRoom1WeatherCloud, &G::imageWeatherCloud, &G::imageZoomWeatherCloud},
         .hide = {&G::buttonItemIconUICloud},
         .also = [](G& g) {
             // The sound rows pass the weather on like a relay: each starts its own sound and
             // stops one that an earlier row may have started. Swapping such rows could leave an
             // old sound running.
             g.post("Play_RainSmooth");
             g.post("Stop_Storm");
         }},
        // 11
        {.when = {{&G::doesHaveCloudPanelOnA, 1}},
         .show = {&G::imageRoom1WeatherCloudA, &G::imageWeatherCloudA, &G::imageZoomWeatherCloudA,
                  &G::imageSpaceBirdMini},
         .hide = {&G::buttonItemIconUICloud},
         .also = [](G& g) {
             // With doesHaveStormPanelOnA and doesHaveCloudPanelOnA both 1, row 6 posts Play_Storm
             // first and this row then posts Stop_Storm, so the smooth rain is what remains.
             g.post("Play_RainSmooth");
             g.post("Stop_Storm");
         }},
        // 12
        {.when = {{&G::doesHaveEmblem, 1}},
         .show = {&G::buttonItemIconUIEmblem},
         .hide = {&G::imageEmblem2, &G::imageEmblem3}},
        // 13
        {.when = {{&G::doesHaveAwakeDog, 1}},
         .show = {&G::imageSleepDog, &G::buttonItemIconUIChampagne},
         .hide = {&G::imageDogBalloon, &G::buttonItemIconUINeedle, &G::imageDogChampagne}},
        // 14
        {.when = {{&G::doesHaveOnPanel, 1}},
         .show = {&G::imageZoomBox1PanelOpen, &G::buttonItemIconUIOnPanel},
         .hide = {}},
        // 15
        {.when = {{&G::doesHaveGrassChampagne, 1}},
         .show = {&G::imageZoomGrassOnHorse, &G::imageGrassChampagne},
         .hide = {&G::buttonItemIconUIChampagne}},
        // 16
        {.when = {{&G::doesHaveHorseOn, 1}},
         .show = {&G::imageZoomGrassOn, &G::imageHorseL},
         .hide = {&G::imageGrassOnHorse}},
        // 17
        {.when = {{&G::doesHaveHorseOnFirst, 1}},
         .show = {&G::imageHorseROn},
         .hide = {&G::imageHorseR},
         .also = [](G& g) { g.HorseRAnimator->setTrigger("OnDefault"); }},
        // 18
        {.when = {{&G::doesHaveRatHouseOpen, 1}},
         .show = {&G::imageZoomRatDoorOpen, &G::imageRatDoorOpen1, &G::imageRatDoorOpen2,
                  &G::imageRatDoorOpen3, &G::imageRatDoorOpen4, &G::imageRatDoorOpen5,
                  &G::imageRatDoorOpen1a, &G::imageRatDoorOpen2a, &G::imageRatDoorOpen3a,
                  &G::imageRatDoorOpen4a, &G::imageRatDoorOpen5a},
         .hide = {},
         .also = [](G& g) {
             // The music starts in SetA and moves on only after 15 s, once the room has been
             // visible for a while. The delayed call goes through the method table, so
             // BGMContinueSetB has to stay listed there.
             g.invoke(&G::BGMContinueSetB, 15.0);
             // Sets the target only. The current value, volBridgeToprtpc, keeps its initial 0,
             // which leaves the change to the per-frame mix instead of making it a jump.
             g.volBridgeToprtpcA = 100;
         }},
        // 19
        {.when = {{&G::doesHaveSnakeDoorOpen, 1}},
         .show = {&G::imageDreamlessPuzzleA, &G::imageZoomSnakeDoorOpen, &G::buttonItemIconUIHasami},
         .hide = {&G::imageDreamlessPuzzle}},
        // 20
        {.when = {{&G::doesHaveAppleOn, 1}},
         .show = {&G::imageAppleOn},
         .hide = {&G::buttonItemIconUIHasami, &G::imageApple}},
        // 21
        {.when = {{&G::doesHaveApple, 1}},
         .show = {&G::buttonItemIconUIApple, &G::imageHorseRPaper, &G::buttonPaper},
         .hide = {&G::imageAppleOn}},
        // 22
        {.when = {{&G::doesHavePaperOn, 1}},
         .show = {&G::imageHorseROnOn, &G::buttonRainPanel},
         .hide = {&G::imageHorseROn, &G::buttonPaper}},
        // 23
        {.when = {{&G::doesHaveRainPanel, 1}},
         .show = {&G::buttonItemIconUIRainPanel},
         .hide = {&G::imageRainPanel, &G::buttonRainPanel}},
        // 24
        {.when = {{&G::doesHaveRainPanelOn, 1}},
         .show = {&G::imageRoom1WeatherRain, &G::imageWeatherRain, &G::imageZoomWeatherRain},
         .hide = {&G::buttonItemIconUIRainPanel},
         .also = [](G& g) {
             // Ends the smooth rain that row 10 started if the cloud panel was placed as well, and
             // then starts the full rain.
             g.post("Stop_RainSmooth");
             g.post("Stop_Storm");
             g.post("Play_Rain");
         }},
        // 25
        {.when = {{&G::doesHaveRainPanelOnA, 1}},
         .show = {&G::imageRoom1WeatherRainA, &G::imageWeatherRainA, &G::imageZoomWeatherRainA},
         .hide = {&G::buttonItemIconUIRainPanel},
         .also = [](G& g) {
             // Takes over from row 11, which has posted Stop_Storm itself whenever its own flag is
             // set.
             g.post("Stop_RainSmooth");
             g.post("Play_Rain");
         }},
        // 26
        {.when = {{&G::doesHaveDonuts, 1}},
         .show = {&G::buttonItemIconUIDonuts},
         .hide = {&G::imageDonuts, &G::imageDonutsA}},
        // 27
        {.when = {{&G::doesHaveDogDonuts, 1}},
         .show = {&G::imageDogDonuts, &G::imageDogDonutsOn, &G::imageWall4On},
         .hide = {&G::imageBirds, &G::imageDog, &G::imageSnake, &G::buttonItemIconUIDonuts,
                  &G::imageWall4Mountain},
         .also = [](G& g) { g.invoke(&G::BGMContinueSetC, 15.0); }},
        // 28
        {.when = {{&G::doesHaveCheese, 1}},
         .show = {&G::buttonItemIconUICheese},
         .hide = {&G::imageCheese}},
        // 29: only while doesHaveAfterStory is exactly 0 or 1, which picks the table
        {.when = {{&G::doesHaveSetCheese, 1}},
         .show = {&G::imageTableCheese, &G::imageZoomTableCheese, &G::imageRatCook, &G::buttonRatCook},
         .hide = {&G::imageTableNothing, &G::buttonItemIconUICheese},
         .variants = {{{&G::doesHaveAfterStory, 1}, &G::imageCoffeeTableA},
                      {{&G::doesHaveAfterStory, 0}, &G::imageCoffeeTable}},
         .needsVariant = true},
        // 30
        {.when = {{&G::doesHaveFlower, 1}},
         .show = {&G::imageZoomLantanOpen, &G::buttonItemIconUIFlower},
         .hide = {}},
        // 31
        {.when = {{&G::doesHaveDarkFlower, 1}},
         .show = {&G::imageZoomLantanOpen, &G::buttonItemIconUIDarkFlower},
         .hide = {}},
        // 32
        {.when = {{&G::doesHaveSetFlower, 1}},
         .show = {&G::imagePotFlower, &G::imagePotShadow, &G::imageZoomPictureOpen,
                  &G::imageZoomPotMove},
         .hide = {&G::imagePot, &G::buttonItemIconUIFlower, &G::imageZoomPotStay}},
        // 33
        {.when = {{&G::doesHaveSetDarkFlower, 1}},
         .show = {&G::imagePotDarkFlower, &G::imagePotDarkShadow, &G::imageZoomPictureDarkOpen,
                  &G::imageZoomPotDark, &G::imageZoomPotDarkMove},
         .hide = {&G::imagePot, &G::buttonItemIconUIDarkFlower, &G::imageZoomPotDarkStay}},
        // 34
        {.when = {{&G::doesHaveAppleCook, 1}},
         .show = {&G::buttonItemIconUIAppleOn, &G::buttonItemIconUIApplePeel},
         .hide = {&G::buttonItemIconUIApple}},
        // 35
        {.when = {{&G::doesHaveWheat, 1}},
         .show = {&G::buttonItemIconUIWheat, &G::imageZoomPotBreak, &G::imagePotBreak},
         .hide = {&G::imagePotFlower, &G::imagePotDarkFlower, &G::imageZoomPotMove,
                  &G::imageZoomPotDarkMove},
         .variants = {{{&G::doesHaveAfterStory, 1}, &G::imageZoomPotDarkOpen},
                      {{&G::doesHaveAfterStory, 0}, &G::imageZoomPotOpen}}},
        // 36
        {.when = {{&G::doesHaveCartainLOpen, 1}},
         .show = {&G::imageCartainLOpen, &G::ButtonMachine, &G::imageRibbon, &G::buttonZoomShelf},
         .hide = {&G::buttonCartainL, &G::buttonItemIconUIApplePeel, &G::imageCartainL},
         .variants = {{{&G::doesHaveAfterStory, 1}, &G::imageRibbonBlack}}},
        // 37
        {.when = {{&G::doesHaveEmblemOn, 1}},
         .show = {&G::imageShelfOpen, &G::imageZoomShelfOpen},
         .hide = {&G::buttonItemIconUIEmblem}},
        // 38
        {.when = {{&G::doesHaveDeathDrink, 1}},
         .show = {&G::buttonItemIconUIDeathDrink},
         .hide = {&G::imageDeathDrink, &G::imageDeathDrinkWall}},
        // 39
        {.when = {{&G::doesHaveSetAppleOn, 1}},
         .show = {&G::imageSetAppleOnBack},
         .hide = {&G::buttonItemIconUIAppleOn}},
        // 40
        {.when = {{&G::doesHaveSetWheat, 1}},
         .show = {&G::imageSetWheatBack},
         .hide = {&G::buttonItemIconUIWheat}},
        // 41
        {.when = {{&G::doesHaveSetOnPanel, 1}},
         .show = {&G::imageSetOnPanel},
         .hide = {&G::buttonItemIconUIOnPanel}},
        // 42
        {.when = {{&G::doesHaveSetDeathDrink, 1}},
         .show = {&G::imageSetDeathDrink},
         .hide = {&G::buttonItemIconUIDeathDrink}},
        // 43: the pie, made in the first half
        {.when = {{&G::doesHaveSetAppleOn, 1},
                  {&G::doesHaveSetWheat, 1},
                  {&G::doesHaveSetOnPanel, 1},
                  {&G::doesHaveAfterStory, 0}},
         .show = {&G::buttonItemIconUIPie, &G::buttonSetPie1, &G::buttonSetPie2},
         .hide = machineSlots},
        // 44: the death pie, made in the second half
        {.when = {{&G::doesHaveSetAppleOn, 1},
                  {&G::doesHaveSetWheat, 1},
                  {&G::doesHaveSetOnPanel, 1},
                  {&G::doesHaveSetDeathDrink, 1},
                  {&G::doesHaveAfterStory, 1}},
         .show = {&G::buttonItemIconUIDeathPie, &G::buttonSetPie1, &G::buttonSetPie2},
         .hide = machineSlots},
        // 45
        {.when = {{&G::doesHavePieTable, 1}},
         .show = {&G::imagePieTableOn, &G::imageBoyROn},
         .hide = {&G::imageBoyR, &G::buttonItemIconUIPie}},
        // 46
        {.when = {{&G::doesHaveDeathPieTable, 1}},
         .show = {&G::imageDeathPieTableOn, &G::imageBoyROnA, &G::imageBoyLOnA, &G::imageBoyRGhost,
                  &G::imageBoyLGhost},
         .hide = {&G::buttonItemIconUIDeathPie, &G::imageBoyR, &G::imageBoyL}},
        // 47
        {.when = {{&G::doesHaveSpoon, 1}},
         .show = {&G::buttonItemIconUISpoon},
         .hide = {&G::imagePieTableSpoon}},
        // 48
        {.when = {{&G::doesHaveSpoonDeath, 1}},
         .show = {&G::buttonItemIconUISpoonDeath},
         .hide = {&G::imageDeathPieTableSpoon}},
        // 49
        {.when = {{&G::doesHaveUseSpoon, 1}},
         .show = {&G::imageKey2On},
         .hide = {&G::imageKey2, &G::buttonItemIconUISpoon}},
        // 50
        {.when = {{&G::doesHaveUseSpoonA, 1}},
         .show = {&G::imageKey2OnA},
         .hide = {&G::imageKey2, &G::buttonItemIconUISpoonDeath}},
        // 51
        {.when = {{&G::doesHaveKey2, 1}},
         .show = {&G::imageKey2Off, &G::buttonItemIconUIKey2},
         .hide = {&G::imageKey2On}},
        // 52
        {.when = {{&G::doesHaveKeyBreak, 1}},
         .show = {&G::imageKey2Off, &G::buttonItemIconUIKeyBreak},
         .hide = {&G::imageKey2OnA}},
        // 53
        {.when = {{&G::doesHaveMoonPanel, 1}},
         .show = {&G::imageAngelPanelOpen, &G::imageAngelPanelOpenSky, &G::buttonItemIconUIMoonPanel},
         .hide = {&G::imageAngelPanelClose, &G::buttonZoomAngelPanel}},
        // 54
        {.when = {{&G::doesHaveMoonPanelOn, 1}},
         .show = {&G::imageRoom1WeatherMoon, &G::imageWeatherMoon, &G::imageZoomWeatherMoon},
         .hide = {&G::buttonItemIconUIMoonPanel},
         .also = [](G& g) {
             // Ends the rain started by row 24. This row has to stay behind that one, or the rain
             // would start after its stop had been posted.
             g.post("Stop_Rain");
             g.post("Play_Wave");
         }},
        // 55
        {.when = {{&G::doesHaveMoonPanelOnA, 1}},
         .show = {&G::imageRoom1WeatherMoonA, &G::imageWeatherMoonA, &G::imageZoomWeatherMoonA},
         .hide = {&G::buttonItemIconUIMoonPanel},
         .also = [](G& g) {
             // The same change of sound as in row 54, here following the rain of row 25 on the
             // second board.
             g.post("Stop_Rain");
             g.post("Play_Wave");
         }},
        // 56
        {.when = {{&G::doesHavePortion, 1}},
         .show = {&G::imageZoomDevilPanelOn, &G::imagePortion},
         .hide = {&G::imageZoomDevilPanel}},
        // 57
        {.when = {{&G::doesHavePortionGet, 1}},
         .show = {&G::buttonItemIconUIPortion},
         .hide = {&G::imagePortion}},
        // 58
        {.when = {{&G::doesHaveHeart, 1}},
         .show = {&G::buttonItemIconUIHeart, &G::imageHeartWaveAfter},
         .hide = {&G::imageHeart, &G::buttonHeart, &G::imageHeartWave}},
        // 59
        {.when = {{&G::doesHaveSetHeart, 1}},
         .show = {&G::imageSetHeart, &G::imageSetHeartArm, &G::imageSewing},
         .hide = {&G::buttonItemIconUIHeart}},
        // 60
        {.when = {{&G::doesHaveSewing, 1}},
         .show = {&G::buttonItemIconUISewing},
         .hide = {&G::imageSewing}},
        // 61
        {.when = {{&G::doesHaveLastPanel, 1}},
         .show = {&G::imageTeddyBearOn, &G::buttonItemIconUILastPanel},
         .hide = {&G::imageTeddyBear, &G::buttonItemIconUISewing}},
        // 62
        {.when = {{&G::doesHaveLastPanelOnA, 1}},
         .show = {&G::imageRoom1WeatherLastA, &G::imageWeatherLastA, &G::imageZoomWeatherLastA},
         .hide = {&G::buttonItemIconUILastPanel},
         .also = [](G& g) {
             // The last link of the chain. With the storm, cloud, rain, moon and last panels all
             // placed on the second board, rows 6, 11, 25, 55 and 62 run in turn, each stopping
             // its predecessor's sound, and only the one started here is left playing.
             g.post("Stop_Wave");
             g.post("Play_LastDoor");
         }},
        // 63
        {.when = {{&G::doesHaveLastPanelSetOn, 1}},
         .show = {},
         .hide = {&G::imageSlicePanel}},
        // 64
        {.when = {{&G::doesHaveSetKeyBreak, 1}},
         .show = {&G::imageSetKeyBreakBack},
         .hide = {&G::buttonItemIconUIKeyBreak}},
        // 65
        {.when = {{&G::doesHaveSetPortion, 1}},
         .show = {&G::imageSetPortionBack},
         .hide = {&G::buttonItemIconUIPortion}},
        // 66: the last key
        {.when = {{&G::doesHaveSetKeyBreak, 1}, {&G::doesHaveSetPortion, 1}},
         .show = {&G::buttonItemIconUILastKey, &G::buttonSetPie1, &G::buttonSetPie2},
         .hide = machineSlots},
    };

    // Equality, not a test for nonzero. With doesHaveAfterStory at 2, neither variant of row 29
    // holds, so that row is skipped, and rows 43 and 44 cannot apply either.
    const auto holds = [this](const FlagTest& test) { return this->*test.flag == test.value; };
    // One pass from top to bottom, where the last word on an object wins. With doesHaveSun and
    // doesHaveSunPanelOn both 1, row 2 shows buttonItemIconUISun and row 5 hides it again; in the
    // reverse order the used panel would be back in the bar.
    for (const Row& row : rows) {
        if (!std::all_of(row.when.begin(), row.when.end(), holds)) continue;
        // Worked out before anything is shown or hidden, so a row that fails for want of a variant
        // changes nothing at all.
        const bool anyVariant = std::any_of(row.variants.begin(), row.variants.end(),
                                            [&](const Variant& variant) { return holds(variant.when); });
        // If row 29 is skipped here, the cheese icon that row 28 may have shown stays in the bar,
        // because hiding it is part of the skipped row.
        if (row.needsVariant && !anyVariant) continue;
        // The pointers are used without a null check, so every object named in the table has to be
        // bound by the scene before start() runs.
        for (ObjectField object : row.show) (this->*object)->show();
        // Hiding also undoes earlier rows. With the apple, wheat and panel flags at 1 and
        // doesHaveAfterStory at 0, rows 39 and 40 show their images in the machine and row 43
        // removes them with the rest of machineSlots. The image from row 41, imageSetOnPanel, is
        // not in that list and stays visible.
        for (ObjectField object : row.hide) (this->*object)->hide();
        // Shown in addition to the row's own objects, not in place of them. In row 36,
        // doesHaveAfterStory at 1 gives imageRibbon and imageRibbonBlack together, while 0 gives
        // imageRibbon alone. Every variant that holds is shown, not just the first.
        for (const Variant& variant : row.variants)
            if (holds(variant.when)) (this->*variant.show)->show();
        // Runs after the row's objects are set and before the next row, so sounds are posted in
        // table order too.
        if (row.also) row.also(*this);
    }
}

// Does not depend on the record. Each dialog's text is filled in ahead of time, whether or not the
// dialog is ever opened.
void QuorvaneGameManager::setDialogTexts() {
    struct DialogText {
        // One small setter per dialog lets the loop below treat them alike; a new text needs a
        // setter and a row.
        void (QuorvaneGameManager::*setter)(std::string_view);
        // Each row lists its texts in this order. All three have the same type, so a swapped pair
        // would compile and show the wrong language.
        std::string_view japanese, korean, english;
    };
    // The views refer to string literals, which last for the whole program, so the table can be
    // static and constant.
    static constexpr DialogText kTexts[] = {
        {&QuorvaneGameManager::TitleMessage,
         "タイトルに戻りますか？",
         "홈으로 돌아가겠습니까?",
         "Go back to the title?"},
        {&QuorvaneGameManager::ReviewMessage,
         "最後まで遊んでいただきありがとうございました！\n\nアプリの評価をお願いしております",
         "마지막까지 수고하셨습니다! 어플에 대한 평가를 부탁드리고 있습니다!",
         "Thank you for finish this game! Please rate this game!"},
        {&QuorvaneGameManager::HowToPlayMessage,
         "・画面内の気になるところをタップしてみましょう\n\n"
         "・画面左右にあるボタンで画面切り替え\n\n"
         "・メニュー画面からヒントを確認\n\n"
         "・アイテムボタンを点灯させてギミックに触れると使用可能",
         "・화면 안의 궁금한 것들을 터치해 봅시다.\n\n"
         "・화면좌우에 있는 버튼을 눌러서 화면을 바꿉니다.\n\n"
         "・메뉴 화면에서 힌트를 확인할 수 있습니다.\n\n"
         "・아이템 버튼에 불이 들어오고 비밀장치에 닿으면 사용가능",
         "・Let's tap the part of the screen that interests you.\n\n"
         "・Tap the right and left buttons to swipe the window.\n\n"
         "・To check the hint from menu window.\n\n"
         "・Light up the item. tap the gimmick, then you can use it."},
    };
    // Read once, so all the texts and the test for the link below go by the same language.
    const Language now = language();
    for (const DialogText& text : kTexts)
        (this->*text.setter)(byLanguage(now, text.japanese, text.korean, text.english));
    // The messaging-service link is offered to Japanese players only.
    if (now == Language::Japanese) imageLine->show();
}

// Ends the blackout that start() put up. It is reached by the delayed call, so it takes no
// arguments and relies on nothing but the bound object.
void QuorvaneGameManager::StartBlackOutOff() { imageStartBlackOut->hide(); }

// Kept as a method because a delayed call needs a member to run, not an event name. The same holds
// for BGMContinueSetC().
void QuorvaneGameManager::BGMContinueSetB() { post("SetB"); }

void QuorvaneGameManager::BGMContinueSetC() { post("SetC"); }

// Receives the text already chosen for the language; the setters themselves make no choice. Their
// signatures have to stay alike, since the table in setDialogTexts() stores them under one pointer
// type.
void QuorvaneGameManager::TitleMessage(std::string_view mes) { textTitle->setText(mes); }

void QuorvaneGameManager::ReviewMessage(std::string_view mes) { textReviewAndroid->setText(mes); }

void QuorvaneGameManager::HowToPlayMessage(std::string_view mes) { textHowToPlay->setText(mes); }

}  // namespace quorvane
