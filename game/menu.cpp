// The menu: how to play, back to the title, the sound levels and the maker's
// pages. Nothing here saves, blocks input or cancels delayed calls, so a
// scripted moment goes on while the menu is open.

#include "game/quorvane_game_manager.h"

#include <array>
#include <cstddef>

namespace quorvane {
namespace {

using G = QuorvaneGameManager;

// A row of the sound panel: its three markers (off, half, full) and the mix
// target it sets; the per-frame mix glides the level there.
struct SoundLevelRow {
    std::array<SceneObject* G::*, 3> markers;
    float G::*target;
};
constexpr SoundLevelRow kSoundRows[] = {
    {{&G::imageSoundBGM1, &G::imageSoundBGM2, &G::imageSoundBGM3}, &G::volMasterBGMrtpcA},
    {{&G::imageSoundSE1, &G::imageSoundSE2, &G::imageSoundSE3}, &G::volMasterSErtpcA},
};
constexpr std::array<float, 3> kSoundLevels = {0, 50, 100};

}  // namespace

std::span<const QuorvaneGameManager::Method> QuorvaneGameManager::menuMethods() {
    static constexpr Method kMethods[] = {
        QUORVANE_GAME_METHOD(PushButtonMenu, Handler),
        QUORVANE_GAME_METHOD(PushButtonMenuOut, Handler),
        QUORVANE_GAME_METHOD(PushButtonHowToPlay, Handler),
        QUORVANE_GAME_METHOD(PushButtonHowToPlayOut, Handler),
        QUORVANE_GAME_METHOD(PushButtonTitle, Handler),
        QUORVANE_GAME_METHOD(PushButtonTitleOut, Handler),
        QUORVANE_GAME_METHOD(PushbuttonTitleNo, Handler),
        QUORVANE_GAME_METHOD(PushbuttonTitleYes, Handler),
        QUORVANE_GAME_METHOD(PushButtonSound, Handler),
        QUORVANE_GAME_METHOD(PushButtonSoundOut, Handler),
        QUORVANE_GAME_METHOD(PushButtonBGM1, Handler),
        QUORVANE_GAME_METHOD(PushButtonBGM2, Handler),
        QUORVANE_GAME_METHOD(PushButtonBGM3, Handler),
        QUORVANE_GAME_METHOD(PushButtonSE1, Handler),
        QUORVANE_GAME_METHOD(PushButtonSE2, Handler),
        QUORVANE_GAME_METHOD(PushButtonSE3, Handler),
        QUORVANE_GAME_METHOD(PushButtonAboutUs, Handler),
        QUORVANE_GAME_METHOD(PushButtonAboutUsOut, Handler),
        QUORVANE_GAME_METHOD(PushButtonLine, Handler),
        QUORVANE_GAME_METHOD(PushButtonInstagram, Handler),
        QUORVANE_GAME_METHOD(PushButtonTwitter, Handler),
        QUORVANE_GAME_METHOD(PushButtonGoods, Handler),
        QUORVANE_GAME_METHOD(PushButtonBandCamp, Handler),
        QUORVANE_GAME_METHOD(PushButtonMusic, Handler),
    };
    return kMethods;
}

void QuorvaneGameManager::openPanel(SceneObject& panel) {
    panel.show();
    post("Play_Click");
}

void QuorvaneGameManager::closePanel(SceneObject& panel) {
    panel.hide();
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonMenu() {
    imageMenu->show();
    ClearButtons();
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonMenuOut() { closePanel(*imageMenu); }

void QuorvaneGameManager::PushButtonHowToPlay() { openPanel(*imageHowToPlay); }

void QuorvaneGameManager::PushButtonHowToPlayOut() { closePanel(*imageHowToPlay); }

void QuorvaneGameManager::PushButtonTitle() { openPanel(*imageTitle); }

void QuorvaneGameManager::PushButtonTitleOut() { closePanel(*imageTitle); }

void QuorvaneGameManager::PushbuttonTitleNo() { closePanel(*imageTitle); }

// Progress is already stored (every step saves when it happens), so the room
// is left at once, without a fade or a save.
void QuorvaneGameManager::PushbuttonTitleYes() {
    post("All_Stop");
    platform.scenes.loadScene("QuorvaneTitleScene");
}

void QuorvaneGameManager::PushButtonSound() { openPanel(*imageSound); }

void QuorvaneGameManager::PushButtonSoundOut() { closePanel(*imageSound); }

void QuorvaneGameManager::chooseSoundLevel(SoundRow row, int level) {
    const SoundLevelRow& levels = kSoundRows[static_cast<std::size_t>(row)];
    const auto chosen = static_cast<std::size_t>(level);
    (this->*levels.markers[chosen])->show();
    for (std::size_t other = 0; other < levels.markers.size(); ++other)
        if (other != chosen) (this->*levels.markers[other])->hide();
    this->*levels.target = kSoundLevels[chosen];
}

// The music buttons click first; the effects buttons click after the new
// target is set, so the click is heard as the effects level moves off the
// old one. Turning the effects off is silent.
void QuorvaneGameManager::PushButtonBGM1() {
    post("Play_Click");
    chooseSoundLevel(SoundRow::Music, 0);
}

void QuorvaneGameManager::PushButtonBGM2() {
    post("Play_Click");
    chooseSoundLevel(SoundRow::Music, 1);
}

void QuorvaneGameManager::PushButtonBGM3() {
    post("Play_Click");
    chooseSoundLevel(SoundRow::Music, 2);
}

void QuorvaneGameManager::PushButtonSE1() { chooseSoundLevel(SoundRow::Effects, 0); }

void QuorvaneGameManager::PushButtonSE2() {
    chooseSoundLevel(SoundRow::Effects, 1);
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonSE3() {
    chooseSoundLevel(SoundRow::Effects, 2);
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonAboutUs() { openPanel(*imageAboutUs); }

void QuorvaneGameManager::PushButtonAboutUsOut() { closePanel(*imageAboutUs); }

// The links table holds each page's address and its language variants.
void QuorvaneGameManager::openPage(std::string_view linkId) { platform.urls.openLink(linkId, language()); }

void QuorvaneGameManager::PushButtonLine() {
    openPage("line");
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonInstagram() {
    openPage("instagram");
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonTwitter() {
    openPage("twitter");
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonGoods() {
    post("Play_Click");
    openPage("goods");
}

void QuorvaneGameManager::PushButtonBandCamp() {
    openPage("bandcamp");
    post("Play_Click");
}

void QuorvaneGameManager::PushButtonMusic() {
    openPage("music");
    post("Play_Click");
}

}  // namespace quorvane
