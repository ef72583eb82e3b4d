#pragma once

#include "game/item_bar.h"
#include "game/item_uses.h"
#include "game/items.h"
#include "game/locks.h"
#include "game/progress_record.h"
#include "game/walls.h"
#include "game/scene_objects.h"
#include "platform/controller.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The counter arrays of the locks, as X(field, length).
#define QUORVANE_LOCK_COUNTERS(X) \
    X(buttonHatNumber, 5)         \
    X(buttonDPColor, 9)           \
    X(buttonOPColor, 4)           \
    X(buttonGPColor, 6)           \
    X(buttonLantanColor, 4)       \
    X(buttonPotColor, 4)          \
    X(buttonAPColor, 4)           \
    X(buttonFPColor, 5)           \
    X(buttonDvColor, 5)

// The current values and targets of the five mix parameters, as
// X(field, value at scene start).
#define QUORVANE_MIX_VALUES(X)                          \
    X(volMasterBGMrtpc, 100) X(volMasterBGMrtpcA, 100) \
    X(volMasterSErtpc, 100) X(volMasterSErtpcA, 100)   \
    X(volWeatherrtpc, 100) X(volWeatherrtpcA, 100)     \
    X(volStageBGMrtpc, 100) X(volStageBGMrtpcA, 100)   \
    X(volBridgeToprtpc, 0) X(volBridgeToprtpcA, 0)

namespace quorvane {

// The controller of the game scene: the whole room and its story. Its state is
// plain fields named as the scene binds them; each concern of the room lives
// in its own source file (progress_record.cpp, startup.cpp, ...) and brings its
// own methods and its own part of the method table.
class QuorvaneGameManager final : public Behaviour<QuorvaneGameManager> {
public:
    explicit QuorvaneGameManager(const ControllerContext& context);

    // --- Progress record (progress_record.cpp) ---------------------------------

    // The 71 progress flags, in record order; 0 until the record is loaded.
#define QUORVANE_PROGRESS_FIELD(field, suffix) std::int32_t field = 0;
    QUORVANE_PROGRESS_RECORD(QUORVANE_PROGRESS_FIELD)
#undef QUORVANE_PROGRESS_FIELD

    // The store key of each flag: Key_Sun = "P_Sun", ..., Key_ClearFirst = "P_ClearFirst".
#define QUORVANE_PROGRESS_KEY_CONSTANT(field, suffix) \
    static constexpr std::string_view Key_##suffix = "P_" #suffix;
    QUORVANE_PROGRESS_RECORD(QUORVANE_PROGRESS_KEY_CONSTANT)
#undef QUORVANE_PROGRESS_KEY_CONSTANT

    // Writes all 71 flags in record order, then flushes the store.
    void SaveGamedata();

    // --- Item bar (item_bar.cpp) ---------------------------------------------------

    // The items by stem, in item order.
    enum class Item {
#define QUORVANE_ITEM_ENUMERATOR(stem) stem,
        QUORVANE_ITEMS(QUORVANE_ITEM_ENUMERATOR)
#undef QUORVANE_ITEM_ENUMERATOR
    };

    // Per item: the select handler (bar icon) and the inspect handler
    // (highlighted icon).
#define QUORVANE_ITEM_HANDLER_DECLARATIONS(stem) \
    void QUORVANE_SELECT_HANDLER(stem)();       \
    void PushButtonOnItemIconUI##stem();
    QUORVANE_ITEMS(QUORVANE_ITEM_HANDLER_DECLARATIONS)
#undef QUORVANE_ITEM_HANDLER_DECLARATIONS

    // Hides the 33 item close-ups (the 32 items' and the apple-and-peel one).
    void ClearButtons();

    // A step that gives an item shows its bar icon and its close-up together
    // and posts its sound; it leaves the selection alone.
    void giveItem(Item item, std::string_view sound = "Play_Good");
    // The rat cook gives the apple and its peel at once, with one close-up of both.
    void giveAppleOnAndPeel();
    // True while the item is held ready for use.
    bool isHeld(Item item) const;
    // A use takes the item out of the bar: hides its bar icon only (the
    // highlighted icon and the selection stay).
    void takeFromBar(Item item);
    // The usual use: out of the bar, the use's progress flag set, and saved.
    void useItem(Item item, std::int32_t QuorvaneGameManager::*useFlag);
    // The few uses that also let go of the item clear its selection (after
    // their save).
    void releaseItem(Item item);

    // --- Walls, close-ups and room views (walls.cpp) ------------------------------

    static constexpr int WALL_1 = 1, WALL_2 = 2, WALL_3 = 3, WALL_4 = 4;

    // Turning to a wall: the strip slides there, item close-ups close, the
    // weather follows the wall, and the wall's entry check runs.
    void PushButtonMove1();
    void PushButtonMove2();
    void PushButtonMove3();
    void PushButtonMove4();

#define QUORVANE_CLOSE_UP_HANDLERS(stem, ...) \
    void PushButtonZoom##stem();              \
    void PushButtonZoom##stem##Out();
    QUORVANE_PLAIN_CLOSE_UPS(QUORVANE_CLOSE_UP_HANDLERS)
    QUORVANE_SPECIAL_CLOSE_UPS(QUORVANE_CLOSE_UP_HANDLERS)
#undef QUORVANE_CLOSE_UP_HANDLERS

    // Inside the heaven door's close-up: opens the door the first time.
    void PushButtonZoomHevenRoom();

    // The three room views.
    void PushButtonRatRoom();
    void PushButtonRatHouseOut();
    void PushButtonZoomHevenRoomOut();
    void PushButtonZoomHevenRoomDeafult();
    void PushButtonZoomHellRoom();
    void PushButtonZoomHellRoomOut();

    // --- Cycling-panel locks and the nine-tile puzzle (locks.cpp) --------------------

    // Picture indices by name. Shared pictures: the prefix and the picture
    // number from 1. Banded pictures: a letter, the panel and the picture
    // number within the panel's band.
    static constexpr int GP1 = 0, GP2 = 1, GP3 = 2;
    static constexpr int OP1 = 0, OP2 = 1, OP3 = 2, OP4 = 3;
    static constexpr int LP1 = 0, LP2 = 1, LP3 = 2, LP4 = 3;
    static constexpr int PP1 = 0, PP2 = 1, PP3 = 2, PP4 = 3;
    static constexpr int AP1 = 0, AP2 = 1, AP3 = 2, AP4 = 3, AP5 = 4, AP6 = 5;
    static constexpr int DP1 = 0, DP2 = 1, DP3 = 2, DP4 = 3, DP5 = 4, DP6 = 5, DP7 = 6, DP8 = 7, DP9 = 8;
    static constexpr int H11 = 0, H12 = 1, H13 = 2, H21 = 3, H22 = 4, H23 = 5, H31 = 6, H32 = 7,
                         H33 = 8, H41 = 9, H42 = 10, H43 = 11, H51 = 12, H52 = 13, H53 = 14;
    static constexpr int F11 = 0, F12 = 1, F13 = 2, F14 = 3, F15 = 4, F21 = 5, F22 = 6, F23 = 7,
                         F24 = 8, F25 = 9, F31 = 10, F32 = 11, F33 = 12, F34 = 13, F35 = 14, F41 = 15,
                         F42 = 16, F43 = 17, F44 = 18, F45 = 19, F51 = 20, F52 = 21, F53 = 22, F54 = 23,
                         F55 = 24;
    static constexpr int D11 = 0, D12 = 1, D13 = 2, D14 = 3, D21 = 4, D22 = 5, D23 = 6, D24 = 7,
                         D31 = 8, D32 = 9, D33 = 10, D34 = 11, D41 = 12, D42 = 13, D43 = 14, D44 = 15,
                         D51 = 16, D52 = 17, D53 = 18, D54 = 19;

    // The panel arrays, filled by the scene. Each panel's own picture list in
    // the scene is its lock's picture array, so setPicture(counter) shows it.
#define QUORVANE_PANEL_ARRAY_FIELD(field, panels) std::array<SceneObject*, panels> field{};
    QUORVANE_LOCK_PANEL_ARRAYS(QUORVANE_PANEL_ARRAY_FIELD)
#undef QUORVANE_PANEL_ARRAY_FIELD

    // The puzzle's tiles: cover (a button), the uncovered tile, its image.
#define QUORVANE_TILE_FIELDS(tile)                \
    SceneObject* buttonDP##tile = nullptr;       \
    SceneObject* buttonDP##tile##On = nullptr;   \
    SceneObject* imageDP##tile = nullptr;
    QUORVANE_PUZZLE_TILES(QUORVANE_TILE_FIELDS)
#undef QUORVANE_TILE_FIELDS

#define QUORVANE_LOCK_HANDLER_DECLARATION(handler, step) void handler();
    QUORVANE_LOCK_PANEL_HANDLERS(QUORVANE_LOCK_HANDLER_DECLARATION)
#undef QUORVANE_LOCK_HANDLER_DECLARATION
#define QUORVANE_TILE_HANDLER_DECLARATION(tile) void PushButtonDP##tile();
    QUORVANE_PUZZLE_TILES(QUORVANE_TILE_HANDLER_DECLARATION)
#undef QUORVANE_TILE_HANDLER_DECLARATION

    // --- Weather board (weather_board.cpp) -------------------------------------------

    // Places the held weather panel on the board of the first or second half.
    void PushButtonSetWeatherPanel();
    void PushButtonSetWeatherPanelA();

    // --- Mixer machine (machine.cpp) ---------------------------------------------------

    // Puts the held ingredient into the machine.
    void PushButtonSetMachine();

    // --- Pickups and item uses of the first half (pickups.cpp, uses_first_half.cpp) ---

#define QUORVANE_ITEM_USE_DECLARATION(handler) void handler();
    QUORVANE_PICKUPS(QUORVANE_ITEM_USE_DECLARATION)
    QUORVANE_FIRST_HALF_USES(QUORVANE_ITEM_USE_DECLARATION)
#undef QUORVANE_ITEM_USE_DECLARATION
    // The scissors at the apple: the one use whose failing press does
    // something (the apple sways).
    void PushButtonAppleCut();

    // --- Pickups and item uses of the second half (uses_second_half.cpp) -------------

#define QUORVANE_SECOND_HALF_HANDLER_DECLARATION(handler) void handler();
    QUORVANE_SECOND_HALF_PICKUPS(QUORVANE_SECOND_HALF_HANDLER_DECLARATION)
    QUORVANE_SECOND_HALF_USES(QUORVANE_SECOND_HALF_HANDLER_DECLARATION)
#undef QUORVANE_SECOND_HALF_HANDLER_DECLARATION

    // --- Hints (hints.cpp) -----------------------------------------------------------

    void PushButtonHint();
    void PushButtonHintOnClose();
    // Shows the sentence of the last rule of the current half that holds.
    void ShowHint();

    // --- Menu, sound settings and links (menu.cpp) -----------------------------------

    void PushButtonMenu();
    void PushButtonMenuOut();
    void PushButtonHowToPlay();
    void PushButtonHowToPlayOut();
    void PushButtonTitle();
    void PushButtonTitleOut();
    void PushbuttonTitleNo();
    void PushbuttonTitleYes();
    void PushButtonSound();
    void PushButtonSoundOut();
    void PushButtonBGM1();
    void PushButtonBGM2();
    void PushButtonBGM3();
    void PushButtonSE1();
    void PushButtonSE2();
    void PushButtonSE3();
    void PushButtonAboutUs();
    void PushButtonAboutUsOut();
    void PushButtonLine();
    void PushButtonInstagram();
    void PushButtonTwitter();
    void PushButtonGoods();
    void PushButtonBandCamp();
    void PushButtonMusic();

    // --- Escape endings and clear flow (endings.cpp) ---------------------------------

    // The keyhole in the water: the first escape, with the jelly key held.
    void PushButtonGoal();
    // The last door: the second escape, with the last key held.
    void PushButtonGoalA();
    // The rating prompt after the second escape.
    void PushReviewYes();
    void PushReviewNo();
    // The clear screens: back to the title, the clear item, the about-us panel.
    void PushbuttonClearTitle();
    void PushbuttonClearMemoItem();
    void PushbuttonClearTitleA();
    void PushbuttonClearAboutUsOn();
    void PushbuttonClearAboutUsOff();

    // --- Scene objects, bound by name when the scene loads -----------------------

#define QUORVANE_OBJECT_FIELD(name) SceneObject* name = nullptr;
#define QUORVANE_ITEM_FIELDS(stem)                \
    SceneObject* buttonItemIconUI##stem = nullptr;   \
    SceneObject* buttonOnItemIconUI##stem = nullptr; \
    SceneObject* buttonCItemIconUI##stem = nullptr;
    QUORVANE_ITEMS(QUORVANE_ITEM_FIELDS)
    QUORVANE_GAME_OBJECTS(QUORVANE_OBJECT_FIELD)
#undef QUORVANE_ITEM_FIELDS
#undef QUORVANE_OBJECT_FIELD

#define QUORVANE_ANIMATOR_FIELD(name) Animator* name = nullptr;
    QUORVANE_GAME_ANIMATORS(QUORVANE_ANIMATOR_FIELD)
#undef QUORVANE_ANIMATOR_FIELD

    // --- Room state that lives as long as the scene ------------------------------

    int wallNo = 0;       // current wall, 1 to 4; the scene's layout decides the first one
    int DPOpenCount = 0;  // tiles of the nine-tile puzzle uncovered since scene start

    // Sound mix: current value and target of each mix parameter (0..100), and
    // the glide speeds in units per second.
#define QUORVANE_MIX_FIELD(field, initial) float field = initial;
    QUORVANE_MIX_VALUES(QUORVANE_MIX_FIELD)
#undef QUORVANE_MIX_FIELD
    float Masterspeed = 100, Weatherspeed = 80, StageBGMspeed = 20;

    // Darkness fade of the second half: speeds per second and opacities (0..255).
    float ColorSpeed = 1.1f, ColorSpeed3 = 1.4f;
    float ColorA = 0, ColorA3 = 0;

    // --- The engine's view ---------------------------------------------------------

    // Every handler and follow-up once, joined from the tables of the concerns.
    static std::span<const Method> methodTable();
    std::vector<FieldSlot> fieldSlots() override;
    void start() override;
    void tick() override;
    void describeState(StateVisitor& visitor) const override;

private:
    // --- Progress record (progress_record.cpp) ---
    void loadGamedata();

    // --- Start-up and restoration (startup.cpp) ---
    static std::span<const Method> startupMethods();
    void writeCounterStarts();
    void restoreRoom();
    void setDialogTexts();
    void StartBlackOutOff();
    void BGMContinueSetB();
    void BGMContinueSetC();
    void TitleMessage(std::string_view mes);
    void ReviewMessage(std::string_view mes);
    void HowToPlayMessage(std::string_view mes);

    // --- Item bar (item_bar.cpp) ---
    static std::span<const Method> itemBarMethods();
    // Hides the 32 highlighted icons, then clears the 32 selection flags.
    void ItemOff();

    // --- Walls, close-ups and room views (walls.cpp) ---
    static std::span<const Method> wallsMethods();
    // Slides the wall strip to wallNo; any other value leaves it where it is.
    void DisplayWall();
    void setWallArrowsShown(int wall, bool shown);
    void putFallenAppleBack();
    void openCloseUp(SceneObject& overlay, int wall);
    void closeCloseUp(SceneObject& overlay, int wall);
    // Follow-ups shared by every scripted moment of the room.
    void BlockTouchOff();
    void BlackOutShort();
    void BlackOutHide();
    // Follow-ups of the wall moments and the horse.
    void SliceSound();
    void SliceOn();
    void Move3On();
    void HorseOn();
    // The room views switched on (and the rat room off) behind the short blackout.
    void PushButtonRatRoomIn();
    void PushButtonRatRoomOut();
    void PushButtonZoomHevenRoomIn();
    void PushButtonZoomHevenRoomDeafultIn();
    void PushButtonZoomHellRoomIn();
    // The held-item uses at the grass and at the cookie memo: each returns
    // true when the bottle, or the cookie, is held and was offered there; the
    // close-up then stays shut.
    bool heldItemUsedAtGrass();
    bool heldItemUsedAtCockieMemo();
    // --- Per-frame sound mix and darkness fade (frame_mix.cpp) ---
    void glideMix(float dt);
    void fadeDarkness(float dt);

    // --- Locks (locks.cpp) ---
    enum class Lock { GP, OP, Lantan, Pot, AP, Dv, Hat, FP, DP };
    struct LockTable;
    static const LockTable& lockTable(Lock lock);
    static std::span<const Method> lockMethods();
    // Steps one panel by its lock's rule, shows its picture, tests the lock.
    void stepPanel(Lock lock, int panel);
    // Schedules the opening of every combination that holds, 0.5 s ahead.
    void testLock(Lock lock);
#define QUORVANE_SHARED_STEP_DECLARATION(routine, lock) void routine(int buttonNo);
    QUORVANE_SHARED_STEP_ROUTINES(QUORVANE_SHARED_STEP_DECLARATION)
#undef QUORVANE_SHARED_STEP_DECLARATION
#define QUORVANE_BANDED_STEP_DECLARATION(routine, lock, panel) void routine();
    QUORVANE_BANDED_STEP_ROUTINES(QUORVANE_BANDED_STEP_DECLARATION)
#undef QUORVANE_BANDED_STEP_DECLARATION
#define QUORVANE_LOCK_FOLLOW_UP_DECLARATION(method) void method();
    QUORVANE_LOCK_FOLLOW_UPS(QUORVANE_LOCK_FOLLOW_UP_DECLARATION)
#undef QUORVANE_LOCK_FOLLOW_UP_DECLARATION

    // --- Weather board (weather_board.cpp) ---
    enum class Board { FirstHalf, SecondHalf };
    struct WeatherPanel;
    static std::span<const WeatherPanel> weatherBoard(Board board);
    static std::span<const Method> weatherBoardMethods();
    void placeHeldPanel(Board board);
    void WeatherPanelOn();

    // --- Mixer machine (machine.cpp) ---
    struct Ingredient;
    struct Recipe;
    static std::span<const Ingredient> ingredients();
    static std::span<const Recipe> recipes();
    static std::span<const Method> machineMethods();
    void putIn(const Ingredient& ingredient);
    void swapIngredient(Item item);
    void cook(const Recipe& recipe);
    void deliver(Item product);
    // Scene start: finishes a check that leaving the game cut short.
    void finishInterruptedCheck();
    void SetAppleOnOn();
    void SetWheatOn();
    void SetDeathDrinkOn();
    void SetKeyBreakOn();
    void SetPortionOn();
    void CheckMachine();
    void CheckMachineBack();
    void GetPie();
    void GetDeathPie();
    void GetLastKey();
    void CheckMachineOn();
    void CheckMachineAOn();

    // --- Pickups and item uses (pickups.cpp, uses_first_half.cpp) ---
    struct Pickup;
    struct ItemUse;  // game/item_use_table.h
    static std::span<const Pickup> pickups();
    static std::span<const Method> pickupMethods();
    void pickUp(Member handler);
    // Shows the input block and schedules its end after so many seconds.
    void blockTouchFor(double seconds);
    static std::span<const ItemUse> firstHalfUses();
    // The rows of the second half (uses_second_half.cpp), which the same
    // presses try after the first half's.
    static std::span<const ItemUse> secondHalfUses();
    static std::span<const Method> firstHalfUseMethods();
    // Runs every row of the handler whose flags stand and whose item is held.
    void useHeldItem(Member handler);
    void applyUse(const ItemUse& use);
    // Takes one pickup's spot into the bar.
    void take(const Pickup& pickup);
#define QUORVANE_USE_FOLLOW_UP_DECLARATION(step) void step();
    QUORVANE_FIRST_HALF_USE_FOLLOW_UPS(QUORVANE_USE_FOLLOW_UP_DECLARATION)
#undef QUORVANE_USE_FOLLOW_UP_DECLARATION

    // --- Hints (hints.cpp) ---
    static std::span<const Method> hintMethods();
    void HintMessage(std::string_view mes);

    // --- Menu (menu.cpp) ---
    static std::span<const Method> menuMethods();
    enum class SoundRow { Music, Effects };
    // Shows the panel, or hides it, then clicks.
    void openPanel(SceneObject& panel);
    void closePanel(SceneObject& panel);
    // Marks level 0, 1 or 2 (off, half, full) of a row and sets its target.
    void chooseSoundLevel(SoundRow row, int level);
    void openPage(std::string_view linkId);

    // --- Pickups and item uses of the second half (uses_second_half.cpp) ---
    static std::span<const Pickup> secondHalfPickups();
    static std::span<const Method> secondHalfMethods();
#define QUORVANE_SECOND_HALF_FOLLOW_UP_DECLARATION(step) void step();
    QUORVANE_SECOND_HALF_USE_FOLLOW_UPS(QUORVANE_SECOND_HALF_FOLLOW_UP_DECLARATION)
#undef QUORVANE_SECOND_HALF_FOLLOW_UP_DECLARATION

    // --- Endings (endings.cpp) ---
    static std::span<const Method> endingsMethods();
    // A follow-up and its delay from the press that schedules it.
    struct TimedStep {
        Member member;
        double seconds;
    };
    // The clear screens' way out: the music glides to 0 over 5 s, and the
    // effects level, which shares its speed, glides as slowly from then on.
    void fadeMusicOut();
    void GoalOn();
    void GoalBGMOn();
    void ClearImageOn();
    void GoalSound();
    void GoalOnA();
    void GoalOnOnA();
    void GoalOnOnOnA();
    void GoalButtonsOnA();
    void GoalButtonsOn();
    void ClearImageOnA();
    void ClearTitleOn();
    void ClearTitleOnOn();

    // Selection flags of the item bar: true while that item is held ready.
#define QUORVANE_SELECTION_FLAG(stem) bool _doesHaveOn##stem = false;
    QUORVANE_ITEMS(QUORVANE_SELECTION_FLAG)
#undef QUORVANE_SELECTION_FLAG

    // Counter arrays of the locks: counter k is the picture panel k shows.
    // Start-up writes their start values (startup.cpp).
#define QUORVANE_COUNTER_FIELD(field, length) std::array<int, length> field{};
    QUORVANE_LOCK_COUNTERS(QUORVANE_COUNTER_FIELD)
#undef QUORVANE_COUNTER_FIELD
};

}  // namespace quorvane

// One entry of a concern's method table: the method's name as the scene and
// the delayed calls know it, its member, and whether a button may call it.
#define QUORVANE_GAME_METHOD(name, access) \
    ::quorvane::QuorvaneGameManager::Method{#name, &::quorvane::QuorvaneGameManager::name, ::quorvane::Access::access}
