// The two escapes: the keyhole in the water ends the first half, the last
// door ends the second. Each plays a timed sequence of covers, pictures and
// music, shows its clear screen, and leads back to the title through a music
// fade and a black-out.

#include "game/quorvane_game_manager.h"

namespace quorvane {

using G = QuorvaneGameManager;

namespace {

// The clear screens fade the music out over 5 s (100 units at this speed);
// the effects level glides at the same speed from then on.
constexpr float kClearFadeSpeed = 20;
// From the to-title press to the clear item on the first clear screen, and
// from the black-out to the title scene.
constexpr double kClearItemSeconds = 20;
constexpr double kBlackOutSeconds = 6;

}  // namespace

std::span<const G::Method> G::endingsMethods() {
    static constexpr Method kMethods[] = {
        QUORVANE_GAME_METHOD(PushButtonGoal, Handler),
        QUORVANE_GAME_METHOD(PushButtonGoalA, Handler),
        QUORVANE_GAME_METHOD(PushReviewYes, Handler),
        QUORVANE_GAME_METHOD(PushReviewNo, Handler),
        QUORVANE_GAME_METHOD(PushbuttonClearTitle, Handler),
        QUORVANE_GAME_METHOD(PushbuttonClearMemoItem, Handler),
        QUORVANE_GAME_METHOD(PushbuttonClearTitleA, Handler),
        QUORVANE_GAME_METHOD(PushbuttonClearAboutUsOn, Handler),
        QUORVANE_GAME_METHOD(PushbuttonClearAboutUsOff, Handler),
        QUORVANE_GAME_METHOD(GoalOn, FollowUp),
        QUORVANE_GAME_METHOD(GoalBGMOn, FollowUp),
        QUORVANE_GAME_METHOD(ClearImageOn, FollowUp),
        QUORVANE_GAME_METHOD(GoalSound, FollowUp),
        QUORVANE_GAME_METHOD(GoalOnA, FollowUp),
        QUORVANE_GAME_METHOD(GoalOnOnA, FollowUp),
        QUORVANE_GAME_METHOD(GoalOnOnOnA, FollowUp),
        QUORVANE_GAME_METHOD(GoalButtonsOnA, FollowUp),
        QUORVANE_GAME_METHOD(GoalButtonsOn, FollowUp),
        QUORVANE_GAME_METHOD(ClearImageOnA, FollowUp),
        QUORVANE_GAME_METHOD(ClearTitleOn, FollowUp),
        QUORVANE_GAME_METHOD(ClearTitleOnOn, FollowUp),
    };
    return kMethods;
}

// --- The first escape -----------------------------------------------------------------

// The clear flag is saved before any step of the sequence runs, so leaving
// the app during the white-out still counts the escape. The white-out takes
// the touches, so the keyhole cannot be pressed a second time under it.
void G::PushButtonGoal() {
    if (!(doesHaveMoonPanelOn == 1 && _doesHaveOnKey2)) return;
    imageGoalWhiteOut->show();
    ClearFirst = 1;
    SaveGamedata();
    takeFromBar(Item::Key2);
    post("Play_KatiEf");
    post("Stop_QuorvaneBGM");
    static constexpr TimedStep kSteps[] = {
        {&G::GoalOn, 1.5},
        {&G::GoalBGMOn, 7.5},
        {&G::ClearImageOn, 19},
    };
    for (const TimedStep& step : kSteps) invoke(step.member, step.seconds);
}

void G::GoalOn() {
    imageGoal->show();
    imageGoalMoon->show();
}

void G::GoalBGMOn() { post("Play_ClearBGM"); }

void G::ClearImageOn() {
    imageGoalButtons->show();
    imageGoalMoon->hide();
    imageGoalWhiteOut->hide();
}

// The way back from the first clear screen: the music fades, the picture
// plays its last clip, and 20 s later the clear item appears. Only a tap on
// it leads on to the title.
void G::PushbuttonClearTitle() {
    fadeMusicOut();
    GoalAnimator->setTrigger("GoToTitle");
    imageGoalButtons->hide();
    post("Play_Click");
    invoke(&G::ClearTitleOn, kClearItemSeconds);
}

void G::ClearTitleOn() {
    CbuttonCItemIconUIAMemo->show();
    CbuttonItemIconUIAMemo->show();
    post("Play_Good");
}

void G::PushbuttonClearMemoItem() {
    imageGoalBlackOut->show();
    invoke(&G::ClearTitleOnOn, kBlackOutSeconds);
}

// --- The second escape ----------------------------------------------------------------

// The second escape writes nothing: the room comes back just before the last
// door. The last door keeps no flag of its own that would stop a second
// press, and nothing covers it until the white-out at 7 s, so the press lets
// go of the key: a second press finds nothing held and does nothing.
void G::PushButtonGoalA() {
    if (!(doesHaveLastKey == 1 && _doesHaveOnLastKey)) return;
    takeFromBar(Item::LastKey);
    setWallArrowsShown(WALL_1, false);
    buttonMenu->hide();
    takeFromBar(Item::AMemo);
    imageRoom1WeatherLastAnimator->setTrigger("Open");
    post("Play_KatiEf");
    post("Stop_QuorvaneBGM");
    post("Stop_LastDoor");
    // In scheduling order; GoalOnOnA and GoalBGMOn fall due together at 10 s.
    static constexpr TimedStep kSteps[] = {
        {&G::GoalSound, 3},       {&G::GoalOnA, 7},         {&G::GoalOnOnA, 10},    {&G::GoalOnOnOnA, 16},
        {&G::GoalBGMOn, 10},      {&G::GoalButtonsOnA, 18.5}, {&G::ClearImageOnA, 20.5},
    };
    for (const TimedStep& step : kSteps) invoke(step.member, step.seconds);
    releaseItem(Item::LastKey);
}

void G::GoalSound() { post("Play_LastDoorOpen"); }

void G::GoalOnA() { imageGoalWhiteOutLong->show(); }

void G::GoalOnOnA() { imageGoalA->show(); }

void G::GoalOnOnOnA() { imageGoalWhiteOutLong->hide(); }

void G::GoalButtonsOnA() { imageReviewAndroid->show(); }

// Shows the rating prompt like GoalButtonsOnA; nothing in the room schedules it.
void G::GoalButtonsOn() { imageReviewAndroid->show(); }

void G::ClearImageOnA() { imageGoalAButtons->show(); }

// The prompt is gone before the store page opens, so it is not there on return.
void G::PushReviewYes() {
    post("Play_Click");
    imageReviewAndroid->hide();
    openPage("app-android");
}

void G::PushReviewNo() {
    post("Play_Click");
    imageReviewAndroid->hide();
}

void G::PushbuttonClearTitleA() {
    fadeMusicOut();
    imageGoalBlackOut->show();
    invoke(&G::ClearTitleOnOn, kBlackOutSeconds);
}

// --- Both clear screens ---------------------------------------------------------------

void G::fadeMusicOut() {
    Masterspeed = kClearFadeSpeed;
    volMasterBGMrtpcA = 0;
}

void G::ClearTitleOnOn() {
    post("All_Stop");
    platform.scenes.loadScene("QuorvaneTitleScene");
}

// The about-us panel opens over its menu panel. Its return button lies inside
// the panel, so it goes with the panel although it stays switched on.
void G::PushbuttonClearAboutUsOn() {
    imageMenu->show();
    imageAboutUs->show();
    buttonReturnAboutUs->show();
    post("Play_Click");
}

void G::PushbuttonClearAboutUsOff() {
    imageMenu->hide();
    imageAboutUs->hide();
    post("Play_Click");
}

}  // namespace quorvane
