// Once a frame: the five mix parameters glide towards their targets and are
// sent, and in the second half the room darkens. Only tables of member
// pointers are read here, so a frame allocates nothing.

#include "game/quorvane_game_manager.h"

#include <cmath>
#include <string_view>

namespace quorvane {
namespace {

using G = QuorvaneGameManager;

// Moves value towards target by at most step and lands exactly on it.
float moveTowards(float value, float target, float step) {
    if (std::abs(target - value) <= step) return target;
    return target > value ? value + step : value - step;
}

struct MixParameter {
    std::string_view name;
    float G::*current;
    float G::*target;
    float G::*speed;
};

// Sent in this order every frame, also when nothing changed.
constexpr MixParameter kMixParameters[] = {
    {"vol_Quorvane_MasterBGM", &G::volMasterBGMrtpc, &G::volMasterBGMrtpcA, &G::Masterspeed},
    {"vol_Quorvane_MasterSE", &G::volMasterSErtpc, &G::volMasterSErtpcA, &G::Masterspeed},
    {"vol_Quorvane_Weather", &G::volWeatherrtpc, &G::volWeatherrtpcA, &G::Weatherspeed},
    {"vol_Quorvane_StageBGM", &G::volStageBGMrtpc, &G::volStageBGMrtpcA, &G::StageBGMspeed},
    {"vol_Quorvane_BridgeTop", &G::volBridgeToprtpc, &G::volBridgeToprtpcA, &G::StageBGMspeed},
};

// The black overlays of the room, in the order they are set.
constexpr SceneObject* G::*kRoomDarkness[] = {
    &G::imageWallBlack,      &G::imageWallARatBlack,  &G::imageWallAStormBlack,
    &G::imageWallACloudBlack, &G::imageWallARainBlack, &G::imageWallAMoonBlack,
    &G::imageWall2ABlack,    &G::imageWall2BackABlack, &G::imageWall3ABlack,
    &G::imageCartainRBlack,  &G::imageCartainLBlack,  &G::imageOctopasBlack,
    &G::imageWall4ABlack,    &G::imageWall4SkyABlack, &G::imageWall4OnABlack,
    &G::imageWall4OnSkyABlack, &G::imageWall4AAnime,
};

// The curtain area, which darkens faster once the left curtain is open. It
// is set after the room, so the three images in both lists end on this value.
constexpr SceneObject* G::*kCurtainDarkness[] = {
    &G::imageCartainRBlack,
    &G::imageCartainLBlack,
    &G::imageOctopasBlack,
    &G::imageCartainLRibbonBlack,
};

constexpr float kOpaque = 255;

}  // namespace

void QuorvaneGameManager::tick() {
    const auto dt = static_cast<float>(platform.frame.deltaTime());
    glideMix(dt);
    fadeDarkness(dt);
}

void QuorvaneGameManager::glideMix(float dt) {
    for (const MixParameter& parameter : kMixParameters) {
        float& current = this->*parameter.current;
        current = moveTowards(current, this->*parameter.target, this->*parameter.speed * dt);
        platform.sound.setGlobalParameter(parameter.name, current);
    }
}

void QuorvaneGameManager::fadeDarkness(float dt) {
    if (doesHaveAfterStory != 1) return;
    // The pictures keep their own colours; only their opacity follows.
    ColorA = moveTowards(ColorA, kOpaque, ColorSpeed * dt);
    for (SceneObject* G::*image : kRoomDarkness) (this->*image)->setColour({1, 1, 1, ColorA / kOpaque});

    if (doesHaveCartainLOpen != 1) return;
    ColorA3 = moveTowards(ColorA3, kOpaque, ColorSpeed3 * dt);
    for (SceneObject* G::*image : kCurtainDarkness) (this->*image)->setColour({1, 1, 1, ColorA3 / kOpaque});
}

}  // namespace quorvane
