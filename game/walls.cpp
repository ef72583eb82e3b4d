// The four walls on their strip, the close-ups over them, the three room
// views, the input block and the short blackout of the doors.

#include "game/quorvane_game_manager.h"

#include <array>
#include <cstddef>

namespace quorvane {
namespace {

using G = QuorvaneGameManager;

// Where the strip stands for each wall, in layout units (y stays 0).
constexpr std::array<float, 4> kStripX = {0, -2000, -4000, -6000};

struct WallArrows {
    SceneObject* G::*left;
    SceneObject* G::*right;
};
constexpr std::array<WallArrows, 4> kArrows = {{
    {&G::buttonLeft1, &G::buttonRight1},
    {&G::buttonLeft2, &G::buttonRight2},
    {&G::buttonLeft3, &G::buttonRight3},
    {&G::buttonLeft4, &G::buttonRight4},
}};

// The short blackout lasts this long; a door switches its view on half-way.
constexpr double kBlackoutSeconds = 1.0;
constexpr double kDoorSeconds = 0.5;

}  // namespace

std::span<const QuorvaneGameManager::Method> QuorvaneGameManager::wallsMethods() {
#define QUORVANE_CLOSE_UP_METHODS(stem, ...)            \
    QUORVANE_GAME_METHOD(PushButtonZoom##stem, Handler), \
        QUORVANE_GAME_METHOD(PushButtonZoom##stem##Out, Handler),
    static constexpr Method kMethods[] = {
        QUORVANE_GAME_METHOD(PushButtonMove1, Handler),
        QUORVANE_GAME_METHOD(PushButtonMove2, Handler),
        QUORVANE_GAME_METHOD(PushButtonMove3, Handler),
        QUORVANE_GAME_METHOD(PushButtonMove4, Handler),
        QUORVANE_PLAIN_CLOSE_UPS(QUORVANE_CLOSE_UP_METHODS)
        QUORVANE_SPECIAL_CLOSE_UPS(QUORVANE_CLOSE_UP_METHODS)
        QUORVANE_GAME_METHOD(PushButtonZoomHevenRoom, Handler),
        QUORVANE_GAME_METHOD(PushButtonRatRoom, Handler),
        QUORVANE_GAME_METHOD(PushButtonRatHouseOut, Handler),
        QUORVANE_GAME_METHOD(PushButtonZoomHevenRoomOut, Handler),
        QUORVANE_GAME_METHOD(PushButtonZoomHevenRoomDeafult, Handler),
        QUORVANE_GAME_METHOD(PushButtonZoomHellRoom, Handler),
        QUORVANE_GAME_METHOD(PushButtonZoomHellRoomOut, Handler),
        QUORVANE_GAME_METHOD(BlockTouchOff, FollowUp),
        QUORVANE_GAME_METHOD(BlackOutShort, FollowUp),
        QUORVANE_GAME_METHOD(BlackOutHide, FollowUp),
        QUORVANE_GAME_METHOD(SliceSound, FollowUp),
        QUORVANE_GAME_METHOD(SliceOn, FollowUp),
        QUORVANE_GAME_METHOD(Move3On, FollowUp),
        QUORVANE_GAME_METHOD(HorseOn, FollowUp),
        QUORVANE_GAME_METHOD(PushButtonRatRoomIn, FollowUp),
        QUORVANE_GAME_METHOD(PushButtonRatRoomOut, FollowUp),
        QUORVANE_GAME_METHOD(PushButtonZoomHevenRoomIn, FollowUp),
        QUORVANE_GAME_METHOD(PushButtonZoomHevenRoomDeafultIn, FollowUp),
        QUORVANE_GAME_METHOD(PushButtonZoomHellRoomIn, FollowUp),
    };
#undef QUORVANE_CLOSE_UP_METHODS
    return kMethods;
}

// --- Turning -------------------------------------------------------------------------

void QuorvaneGameManager::DisplayWall() {
    if (wallNo < WALL_1 || wallNo > WALL_4) return;
    panelWalls->setLocalPosition({kStripX[static_cast<std::size_t>(wallNo - 1)], 0});
}

void QuorvaneGameManager::setWallArrowsShown(int wall, bool shown) {
    if (wall < WALL_1 || wall > WALL_4) return;
    const WallArrows& arrows = kArrows[static_cast<std::size_t>(wall - 1)];
    (this->*arrows.left)->setShown(shown);
    (this->*arrows.right)->setShown(shown);
}

// Turning to wall 2 or 4 puts a fallen apple back on its branch, in memory
// only: the next save of any other step stores it.
void QuorvaneGameManager::putFallenAppleBack() {
    if (doesHaveAppleFall != 1) return;
    imageApple->show();
    AppleAnimator->setTrigger("Default");
    doesHaveAppleFall = 0;
}

void QuorvaneGameManager::PushButtonMove1() {
    wallNo = WALL_1;
    post("Play_Click");
    ClearButtons();
    DisplayWall();
    volWeatherrtpcA = 100;
    // The lobster moment plays once: its flag is saved at its start, so a
    // quit during it does not bring it back.
    if (doesHaveLastPanelOnA == 1 && doesHaveLastPanelSetOn == 0) {
        imageRoom1WeatherLastA->show();
        setWallArrowsShown(WALL_1, false);
        imageBlockTouch->show();
        post("Play_Lobstar");
        invoke(&G::BlockTouchOff, 8.0);
        invoke(&G::SliceSound, 2.5);
        invoke(&G::SliceOn, 8.0);
        doesHaveLastPanelSetOn = 1;
        SaveGamedata();
    }
}

void QuorvaneGameManager::PushButtonMove2() {
    wallNo = WALL_2;
    post("Play_Click");
    ClearButtons();
    DisplayWall();
    volWeatherrtpcA = 0;
    putFallenAppleBack();
    if (doesHaveRatHouseOpen == 1 && doesHaveHorseOn == 1) {
        imageChampagne->hide();
        imageGrassChampagne->hide();
        buttonZoomGrass->hide();
        imagePlate->show();
    }
}

void QuorvaneGameManager::PushButtonMove3() {
    wallNo = WALL_3;
    post("Play_Click");
    ClearButtons();
    DisplayWall();
    // Wall 3 keeps the weather of the wall the player came from.
    if (doesHaveHorseOn == 1 && doesHaveHorseOnFirst == 0) {
        setWallArrowsShown(WALL_3, false);
        imageBlockTouch->show();
        post("Play_HorseLove");
        invoke(&G::BlockTouchOff, 6.5);
        invoke(&G::Move3On, 6.5);
        HorseRAnimator->setTrigger("On");
        doesHaveHorseOnFirst = 1;
        SaveGamedata();
    }
}

void QuorvaneGameManager::PushButtonMove4() {
    wallNo = WALL_4;
    post("Play_Click");
    ClearButtons();
    DisplayWall();
    volWeatherrtpcA = 0;
    putFallenAppleBack();
}

// --- Close-ups -----------------------------------------------------------------------

void QuorvaneGameManager::openCloseUp(SceneObject& overlay, int wall) {
    overlay.show();
    setWallArrowsShown(wall, false);
    post("Play_Click");
}

void QuorvaneGameManager::closeCloseUp(SceneObject& overlay, int wall) {
    overlay.hide();
    setWallArrowsShown(wall, true);
    post("Play_Click");
}

#define QUORVANE_PLAIN_CLOSE_UP(stem, overlay, wall)                                     \
    void QuorvaneGameManager::PushButtonZoom##stem() { openCloseUp(*overlay, wall); }     \
    void QuorvaneGameManager::PushButtonZoom##stem##Out() { closeCloseUp(*overlay, wall); }
QUORVANE_PLAIN_CLOSE_UPS(QUORVANE_PLAIN_CLOSE_UP)
#undef QUORVANE_PLAIN_CLOSE_UP

// Once the rat house is open, its door leads straight into the rat room.
void QuorvaneGameManager::PushButtonZoomRatDoor() {
    if (doesHaveRatHouseOpen == 1) {
        PushButtonRatRoom();
        return;
    }
    openCloseUp(*imageZoomRatDoor, WALL_1);
}

void QuorvaneGameManager::PushButtonZoomRatDoorOut() { closeCloseUp(*imageZoomRatDoor, WALL_1); }

// The horse comes to the grass the first time the player looks after the
// champagne was poured; afterwards the grass shows it, silently.
void QuorvaneGameManager::PushButtonZoomGrass() {
    if (heldItemUsedAtGrass()) return;
    if (doesHaveGrassChampagne == 1 && doesHaveHorseOn == 0) {
        imageZoomGrass->show();
        imageZoomGrassOn->show();
        imageZoomGrassOnHorse->show();
        imageHorseL->show();
        imageGrassOnHorse->hide();
        setWallArrowsShown(WALL_2, false);
        imageBlockTouch->show();
        imageZoomGrassBack->hide();
        post("Play_Horse");
        invoke(&G::BlockTouchOff, 2.5);
        invoke(&G::HorseOn, 2.5);
        doesHaveHorseOn = 1;
        SaveGamedata();
        return;
    }
    imageZoomGrass->show();
    setWallArrowsShown(WALL_2, false);
    if (doesHaveHorseOn == 1) {
        imageZoomGrassOn->show();
    } else {
        post("Play_Click");
    }
}

void QuorvaneGameManager::PushButtonZoomGrassOut() { closeCloseUp(*imageZoomGrass, WALL_2); }

// Once opened, the heaven door leads straight into the heaven room.
void QuorvaneGameManager::PushButtonZoomHevenDoor() {
    if (doesHaveBoyROpenFirst == 1) {
        setWallArrowsShown(WALL_2, false);
        BlackOutShort();
        invoke(&G::PushButtonZoomHevenRoomIn, kDoorSeconds);
        post("Play_Door");
        return;
    }
    openCloseUp(*imageZoomHevenDoor, WALL_2);
}

void QuorvaneGameManager::PushButtonZoomHevenDoorOut() { closeCloseUp(*imageZoomHevenDoor, WALL_2); }

void QuorvaneGameManager::PushButtonZoomHevenRoom() {
    imageZoomHevenDoorOpen->show();
    post("Play_Door");
    doesHaveBoyROpenFirst = 1;
    SaveGamedata();
    imageBlockTouch->show();
    invoke(&G::BlockTouchOff, 1.5);
    invoke(&G::BlackOutShort, 0.5);
    invoke(&G::PushButtonZoomHevenRoomIn, 1.0);
}

void QuorvaneGameManager::PushButtonZoomCockieMemo() {
    if (heldItemUsedAtCockieMemo()) return;
    openCloseUp(*imageZoomCockieMemo, WALL_3);
}

void QuorvaneGameManager::PushButtonZoomCockieMemoOut() { closeCloseUp(*imageZoomCockieMemo, WALL_3); }

void QuorvaneGameManager::PushButtonZoomDreamlessPuzzle() { openCloseUp(*imageZoomDreamlessPuzzle, WALL_3); }

// Once solved, the puzzle on the wall stays open behind the closed close-up.
void QuorvaneGameManager::PushButtonZoomDreamlessPuzzleOut() {
    closeCloseUp(*imageZoomDreamlessPuzzle, WALL_3);
    if (doesHaveNeedle == 1) imageZoomDreamlessPuzzleOpenClose->show();
}

// The angel and devil panels sit inside a room view: they hide the view's
// back control instead of wall arrows.
void QuorvaneGameManager::PushButtonZoomAngelPanel() {
    imageZoomAngelPanel->show();
    imageHevenRoomBack->hide();
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonZoomAngelPanelOut() {
    imageZoomAngelPanel->hide();
    imageHevenRoomBack->show();
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonZoomDevilPanel() {
    imageZoomDevilPanel->show();
    imageHellRoomBack->hide();
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonZoomDevilPanelOut() {
    imageZoomDevilPanel->hide();
    imageHellRoomBack->show();
    post("Play_Click");
}

// While the bottle is held the grass takes it, and while the cookie is held
// the memo does; the close-up stays shut whether or not the use can happen.
bool QuorvaneGameManager::heldItemUsedAtGrass() {
    if (!_doesHaveOnChampagne) return false;
    PushButtonGrassChampagne();
    return true;
}

bool QuorvaneGameManager::heldItemUsedAtCockieMemo() {
    if (!_doesHaveOnCockie) return false;
    PushButtonSetCockie();
    return true;
}

// --- Room views ----------------------------------------------------------------------

void QuorvaneGameManager::PushButtonRatRoom() {
    setWallArrowsShown(WALL_1, false);
    post("Play_Door");
    BlackOutShort();
    invoke(&G::PushButtonRatRoomIn, kDoorSeconds);
}

void QuorvaneGameManager::PushButtonRatHouseOut() {
    setWallArrowsShown(WALL_1, true);
    post("Play_Click");
    BlackOutShort();
    invoke(&G::PushButtonRatRoomOut, kDoorSeconds);
}

// The weather is not heard inside the rat room.
void QuorvaneGameManager::PushButtonRatRoomIn() {
    imageRatRoom->show();
    imageZoomRatDoor->hide();
    imageSpaceBirdMini->hide();
    volWeatherrtpcA = 0;
    if (doesHaveCloudPanelOnA == 1) imageSpaceBird->show();
}

void QuorvaneGameManager::PushButtonRatRoomOut() {
    imageRatRoom->hide();
    volWeatherrtpcA = 100;
}

void QuorvaneGameManager::PushButtonZoomHevenRoomIn() {
    imageHevenRoom->show();
    imageZoomHevenDoor->hide();
    imageBoyROnOpen->show();
    imageBoyROn->hide();
}

void QuorvaneGameManager::PushButtonZoomHevenRoomOut() {
    imageHevenRoom->hide();
    setWallArrowsShown(WALL_2, true);
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonZoomHevenRoomDeafult() {
    post("Play_Door");
    BlackOutShort();
    invoke(&G::PushButtonZoomHevenRoomDeafultIn, kDoorSeconds);
}

void QuorvaneGameManager::PushButtonZoomHevenRoomDeafultIn() { imageHevenRoom->show(); }

void QuorvaneGameManager::PushButtonZoomHellRoom() {
    post("Play_Door");
    BlackOutShort();
    invoke(&G::PushButtonZoomHellRoomIn, kDoorSeconds);
}

void QuorvaneGameManager::PushButtonZoomHellRoomIn() { imageHellRoom->show(); }

// The view the hell room was entered from stays shown below it.
void QuorvaneGameManager::PushButtonZoomHellRoomOut() {
    imageHellRoom->hide();
    post("Play_Click");
}

// --- Input block, blackout and the follow-ups of the wall moments ---------------------

// One switch, not a count: the first BlockTouchOff to run lifts the block.
void QuorvaneGameManager::BlockTouchOff() { imageBlockTouch->hide(); }

// A second blackout while one shows schedules a second hide; the first ends it.
void QuorvaneGameManager::BlackOutShort() {
    imageBlackoutShort->show();
    invoke(&G::BlackOutHide, kBlackoutSeconds);
}

void QuorvaneGameManager::BlackOutHide() { imageBlackoutShort->hide(); }

void QuorvaneGameManager::SliceSound() { post("Play_Cutting"); }

void QuorvaneGameManager::SliceOn() {
    imageSlicePanel->hide();
    setWallArrowsShown(WALL_1, true);
}

void QuorvaneGameManager::Move3On() { setWallArrowsShown(WALL_3, true); }

void QuorvaneGameManager::HorseOn() {
    imageZoomGrassOnHorse->hide();
    imageZoomGrassBack->show();
}

}  // namespace quorvane
