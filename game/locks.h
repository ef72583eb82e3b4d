#pragma once

// The cycling-panel locks and the nine-tile puzzle's panels.
//
// Press handlers, as X(handler, step routine call): a press on panel k runs
// the lock's step routine for that panel.
#define QUORVANE_LOCK_PANEL_HANDLERS(X)                                                     \
    X(PushButtonGPPanel1, ChangeGPButtonColor(0))                                           \
    X(PushButtonGPPanel2, ChangeGPButtonColor(1))                                           \
    X(PushButtonGPPanel3, ChangeGPButtonColor(2))                                           \
    X(PushButtonGPPanel4, ChangeGPButtonColor(3))                                           \
    X(PushButtonGPPanel5, ChangeGPButtonColor(4))                                           \
    X(PushButtonGPPanel6, ChangeGPButtonColor(5))                                           \
    X(PushButtonOPPanel1, ChangeOPButtonColor(0))                                           \
    X(PushButtonOPPanel2, ChangeOPButtonColor(1))                                           \
    X(PushButtonOPPanel3, ChangeOPButtonColor(2))                                           \
    X(PushButtonOPPanel4, ChangeOPButtonColor(3))                                           \
    X(PushButtonLantanPanel1, ChangeLantanButtonColor(0))                                   \
    X(PushButtonLantanPanel2, ChangeLantanButtonColor(1))                                   \
    X(PushButtonLantanPanel3, ChangeLantanButtonColor(2))                                   \
    X(PushButtonLantanPanel4, ChangeLantanButtonColor(3))                                   \
    X(PushButtonPotPanel1, ChangePotButtonColor(0))                                         \
    X(PushButtonPotPanel2, ChangePotButtonColor(1))                                         \
    X(PushButtonPotPanel3, ChangePotButtonColor(2))                                         \
    X(PushButtonPotPanel4, ChangePotButtonColor(3))                                         \
    X(PushButtonAPPanel1, ChangeAPButtonColor(0))                                           \
    X(PushButtonAPPanel2, ChangeAPButtonColor(1))                                           \
    X(PushButtonAPPanel3, ChangeAPButtonColor(2))                                           \
    X(PushButtonAPPanel4, ChangeAPButtonColor(3))                                           \
    X(PushButtonDvPanel1, ChangeDvPanel1())                                                 \
    X(PushButtonDvPanel2, ChangeDvPanel2())                                                 \
    X(PushButtonDvPanel3, ChangeDvPanel3())                                                 \
    X(PushButtonDvPanel4, ChangeDvPanel4())                                                 \
    X(PushButtonDvPanel5, ChangeDvPanel5())                                                 \
    X(PushButtonHatPanel1, ChangeHatPanel1())                                               \
    X(PushButtonHatPanel2, ChangeHatPanel2())                                               \
    X(PushButtonHatPanel3, ChangeHatPanel3())                                               \
    X(PushButtonHatPanel4, ChangeHatPanel4())                                               \
    X(PushButtonHatPanel5, ChangeHatPanel5())                                               \
    X(PushButtonFPanel1, ChangeFPanel1())                                                   \
    X(PushButtonFPanel2, ChangeFPanel2())                                                   \
    X(PushButtonFPanel3, ChangeFPanel3())                                                   \
    X(PushButtonFPanel4, ChangeFPanel4())                                                   \
    X(PushButtonFPanel5, ChangeFPanel5())                                                   \
    X(PushButtonDPPanel1, ChangeDPButtonColor(0))                                           \
    X(PushButtonDPPanel2, ChangeDPButtonColor(1))                                           \
    X(PushButtonDPPanel3, ChangeDPButtonColor(2))                                           \
    X(PushButtonDPPanel4, ChangeDPButtonColor(3))                                           \
    X(PushButtonDPPanel5, ChangeDPButtonColor(4))                                           \
    X(PushButtonDPPanel6, ChangeDPButtonColor(5))                                           \
    X(PushButtonDPPanel7, ChangeDPButtonColor(6))                                           \
    X(PushButtonDPPanel8, ChangeDPButtonColor(7))                                           \
    X(PushButtonDPPanel9, ChangeDPButtonColor(8))

// Step routines of the locks with shared pictures, as X(routine, lock): each
// takes the panel index counted from 0.
#define QUORVANE_SHARED_STEP_ROUTINES(X)                                                    \
    X(ChangeGPButtonColor, GP) X(ChangeOPButtonColor, OP) X(ChangeLantanButtonColor, Lantan) \
    X(ChangePotButtonColor, Pot) X(ChangeAPButtonColor, AP) X(ChangeDPButtonColor, DP)

// Step routines of the locks with banded pictures, one per panel, as
// X(routine, lock, panel index).
#define QUORVANE_BANDED_STEP_ROUTINES(X)                                                    \
    X(ChangeDvPanel1, Dv, 0) X(ChangeDvPanel2, Dv, 1) X(ChangeDvPanel3, Dv, 2)               \
    X(ChangeDvPanel4, Dv, 3) X(ChangeDvPanel5, Dv, 4)                                        \
    X(ChangeHatPanel1, Hat, 0) X(ChangeHatPanel2, Hat, 1) X(ChangeHatPanel3, Hat, 2)         \
    X(ChangeHatPanel4, Hat, 3) X(ChangeHatPanel5, Hat, 4)                                    \
    X(ChangeFPanel1, FP, 0) X(ChangeFPanel2, FP, 1) X(ChangeFPanel3, FP, 2)                  \
    X(ChangeFPanel4, FP, 3) X(ChangeFPanel5, FP, 4)

// The panel arrays the scene fills ("arrays" of the scene file), as
// X(field, panels).
#define QUORVANE_LOCK_PANEL_ARRAYS(X)                                                       \
    X(buttonGPPanel, 6) X(buttonOPPanel, 4) X(buttonLantanPanel, 4) X(buttonPotPanel, 4)     \
    X(buttonAPPanel, 4) X(buttonDvPanel, 5) X(buttonHatPanel, 5) X(buttonFPPanel, 5)         \
    X(buttonDPPanel, 9)

// The nine tiles of the picture puzzle, as X(tile number).
#define QUORVANE_PUZZLE_TILES(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9)

// Opening calls and their follow-ups; they run only as delayed calls.
#define QUORVANE_LOCK_FOLLOW_UPS(X)                                                          \
    X(OpenRatHouse) X(OpenRatHouseOn) X(OpenRatHouseOnOn)                                    \
    X(OpenOnPanel) X(GetOnPanel) X(GetOnPanelOn) X(GetOnPanelOnOn)                           \
    X(OpenLantan) X(OpenLantanA) X(GetFlower) X(GetFlowerA) X(GetFlowerOn)                   \
    X(OpenPot) X(OpenPotOn) X(OpenPotOnOn)                                                   \
    X(GetMoonPanel) X(GetMoonPanelOn) X(GetMoonPanelOnOn) X(GetMoonPanelOnOnOn)              \
    X(OpenDevil) X(OpenDvOn) X(OpenDvOnOn)                                                   \
    X(OpenHat) X(OpenHatOn) X(OpenHatOnOn) X(OpenHatOnOnOn)                                  \
    X(OpenHatA) X(OpenHatOnA) X(OpenHatOnOnA) X(OpenHatOnOnOnA)                              \
    X(OpenFlower) X(OpenFPOn) X(OpenFPOnOn) X(OpenFPOnOnOn)                                  \
    X(OpenDreamlessPicture) X(GetNeedle) X(GetNeedleOn) X(GetNeedleOnOn)
