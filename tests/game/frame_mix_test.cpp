// The per-frame tick on a fake platform: the glide of the mix parameters,
// what is sent, and the darkness of the second half.

#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

using fakes::Room;

// The fake sound layer records sends in call order, so two ticks give ten entries: index 5 is the
// first parameter of the second tick and index 9 its last. A tick that skipped unchanged values
// would leave only five.
TEST(FrameMix, SendsAllFiveParametersEveryFrameInTableOrder) {
    Room room;
    room.manager.tick();
    room.manager.tick();  // nothing moves, everything is sent again
    const std::vector<std::string> order = {"vol_Quorvane_MasterBGM", "vol_Quorvane_MasterSE",
                                            "vol_Quorvane_Weather", "vol_Quorvane_StageBGM",
                                            "vol_Quorvane_BridgeTop"};
    // This has to be an ASSERT, because the checks below index entries 5 and 9 and would read past
    // the end of a shorter list.
    ASSERT_EQ(room.sound.sent.size(), 10u);
    for (std::size_t i = 0; i < room.sound.sent.size(); ++i)
        EXPECT_EQ(room.sound.sent[i].name, order[i % 5]) << "send " << i << " is out of table order";
    EXPECT_EQ(room.sound.sent[5].value, 100.0f);
    EXPECT_EQ(room.sound.sent[9].value, 0.0f);
}

// A target reached in the given frames of the given length lands exactly on
// it: no frame overshoots, and the last frame is not short of it.
struct Glide {
    // Doubles as the generated test's name, so each must be unique and hold only letters, digits
    // or underscores.
    const char* what;
    // Pointers to members let one test body drive any pair of current value and target; a new
    // parameter needs only a new table row.
    float QuorvaneGameManager::*current;
    float QuorvaneGameManager::*target;
    float start, goal;
    double dt;
    int frames;
    float speed = 0;  // when set, Masterspeed for this glide
};

class FrameMixGlide : public ::testing::TestWithParam<Glide> {};

// Runs one frame fewer than the case allows, checking that the value is still on the starting
// side, then one more frame that must land. For 100 to 0 in four frames of 0.25 the values are 75,
// 50, 25 and 0.
TEST_P(FrameMixGlide, LandsExactlyOnTheTarget) {
    const Glide& glide = GetParam();
    Room room;
    QuorvaneGameManager& game = room.manager;
    game.*glide.current = glide.start;
    game.*glide.target = glide.goal;
    // Zero leaves the manager's own Masterspeed in place, so only cases that name a speed replace
    // it.
    if (glide.speed > 0) game.Masterspeed = glide.speed;
    room.frame.dt = glide.dt;
    for (int frame = 1; frame < glide.frames; ++frame) {
        game.tick();
        EXPECT_NE(game.*glide.current, glide.goal) << glide.what << ": landed early, at frame " << frame;
        // Compares two truths: a falling glide must still be above its goal, a rising one must not
        // be. Equality is already excluded by the line before, so "not above" means below.
        EXPECT_EQ(glide.goal < glide.start, game.*glide.current > glide.goal)
            << glide.what << ": went past the target at frame " << frame;
    }
    game.tick();
    EXPECT_EQ(game.*glide.current, glide.goal) << glide.what << ": not on the target after " << glide.frames
                                               << " frames";
    // One tick past the landing catches a glide that swings around its target instead of resting
    // there.
    game.tick();
    EXPECT_EQ(game.*glide.current, glide.goal) << glide.what << ": left the target";
}

using G = QuorvaneGameManager;
// Frames times length times rate must equal the distance: at speed 20, a 0.25 second frame moves
// 5, so 100 takes 20 frames. The lengths are binary fractions, which keeps these steps exact in
// floating point. In the ten-second case the loop before the landing runs zero times, so it checks
// only that an oversized step stops at the goal.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameMixGlide,
    ::testing::Values(
        Glide{"MusicDownInOneSecond", &G::volMasterBGMrtpc, &G::volMasterBGMrtpcA, 100, 0, 0.25, 4},
        Glide{"MusicBackToHalf", &G::volMasterBGMrtpc, &G::volMasterBGMrtpcA, 0, 50, 0.125, 4},
        Glide{"FrameLongerThanTheWay", &G::volMasterBGMrtpc, &G::volMasterBGMrtpcA, 100, 0, 10.0, 1},
        Glide{"EffectsFollowTheSlowerMasterSpeed", &G::volMasterSErtpc, &G::volMasterSErtpcA, 100, 0, 0.25, 20, 20},
        Glide{"WeatherDownInOneAndAQuarterSeconds", &G::volWeatherrtpc, &G::volWeatherrtpcA, 100, 0, 0.25, 5},
        Glide{"BridgeTopUpInFiveSeconds", &G::volBridgeToprtpc, &G::volBridgeToprtpcA, 0, 100, 0.5, 10}),
    [](const ::testing::TestParamInfo<Glide>& param) { return std::string(param.param.what); });

TEST(FrameMix, AFrameOfNoTimeMovesNothing) {
    Room room;
    // The target has to differ from the current 100, or the value would stay put whatever the
    // frame's length.
    room.manager.volMasterBGMrtpcA = 0;
    room.frame.dt = 0;
    room.manager.tick();
    EXPECT_EQ(room.manager.volMasterBGMrtpc, 100.0f);
}

const std::vector<std::string> kRoomOnly = {
    "imageWallBlack",       "imageWallARatBlack",   "imageWallAStormBlack", "imageWallACloudBlack",
    "imageWallARainBlack",  "imageWallAMoonBlack",  "imageWall2ABlack",     "imageWall2BackABlack",
    "imageWall3ABlack",     "imageWall4ABlack",     "imageWall4SkyABlack",  "imageWall4OnABlack",
    "imageWall4OnSkyABlack", "imageWall4AAnime"};
// These overlays follow the room's fade while the curtain is closed and the curtain's own fade
// once it is open, so they are checked apart from the room's list.
const std::vector<std::string> kShared = {"imageCartainRBlack", "imageCartainLBlack", "imageOctopasBlack"};

TEST(Darkness, FirstHalfTouchesNoOverlay) {
    Room room;
    room.manager.doesHaveCartainLOpen = 1;  // the curtain alone does not darken
    for (int i = 0; i < 100; ++i) room.manager.tick();
    for (const fakes::Object& object : room.objects)
        EXPECT_EQ(object.colourCalls, 0) << object.name() << " had its colour set in the first half";
    EXPECT_EQ(room.manager.ColorA, 0.0f);
}

// Ten seconds give an alpha of 11 out of 255, a rate of 1.1 per second, so full darkness takes
// about 232 seconds. The curtain's own value, ColorA3, must not start counting before the curtain
// opens.
TEST(Darkness, SecondHalfWithTheCurtainClosedFadesOnlyTheRoom) {
    Room room;
    room.manager.doesHaveAfterStory = 1;
    room.frame.dt = 10;
    room.manager.tick();
    const float alpha = 11.0f / 255;
    for (const std::string& name : kRoomOnly) EXPECT_EQ(room[name].colour, (Colour{1, 1, 1, alpha})) << name;
    for (const std::string& name : kShared) EXPECT_EQ(room[name].colour, (Colour{1, 1, 1, alpha})) << name;
    EXPECT_EQ(room["imageCartainLRibbonBlack"].colourCalls, 0) << "the ribbon waits for the open curtain";
    EXPECT_EQ(room.manager.ColorA3, 0.0f);
}

// After 100 seconds the room stands at 110 of 255 and the curtain at 140. The shared images must
// show 140, so the curtain's value has to be the one that remains at the end of a tick.
TEST(Darkness, OpenCurtainEndsSharedImagesOnItsOwnFasterValue) {
    Room room;
    room.manager.doesHaveAfterStory = 1;
    room.manager.doesHaveCartainLOpen = 1;
    room.frame.dt = 100;
    room.manager.tick();
    for (const std::string& name : kRoomOnly)
        EXPECT_EQ(room[name].colour, (Colour{1, 1, 1, 110.0f / 255})) << name;
    for (const std::string& name : kShared)
        EXPECT_EQ(room[name].colour, (Colour{1, 1, 1, 140.0f / 255})) << name << " kept the room's value";
    EXPECT_EQ(room["imageCartainLRibbonBlack"].colour, (Colour{1, 1, 1, 140.0f / 255}));

    // At 200 seconds the curtain's value would be 280 and is held at 255, while the room reaches
    // 220. The third tick would take the room to 330, which is held in the same way.
    room.manager.tick();  // the curtain is opaque; the room is not yet
    for (const std::string& name : kShared) EXPECT_EQ(room[name].colour.a, 1.0f) << name;
    EXPECT_EQ(room["imageWallBlack"].colour.a, 220.0f / 255);
    room.manager.tick();
    EXPECT_EQ(room["imageWallBlack"].colour.a, 1.0f) << "the darkness stops at full opacity";
}

}  // namespace
}  // namespace quorvane
