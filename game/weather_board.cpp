// The weather board on wall 2: a held weather panel placed on it changes the
// weather the room shows and the ambience loop that plays. One board per
// half, each an ordered table of its panels and one placing step.

#include "game/quorvane_game_manager.h"

#include <string_view>
#include <vector>

namespace quorvane {

using G = QuorvaneGameManager;

namespace {

// The back control and the input block come back together, once the panel
// has settled on the board.
constexpr double kPlacementSeconds = 1.5;

}  // namespace

struct G::WeatherPanel {
    Item item;  // the panel in the bar; its selection flag says it is held
    std::int32_t G::*obtained;
    std::int32_t G::*placed;
    std::vector<SceneObject* G::*> pictures;  // room, wall and close-up; all stay shown
    std::string_view stops;   // the loop of the panel before it in story order; empty: none
    std::string_view starts;  // its own loop; empty: none
};

std::span<const G::WeatherPanel> G::weatherBoard(Board board) {
    // Tried in this order. The board tests no order between panels: a panel
    // placed early posts its own row's events all the same.
    static const std::vector<WeatherPanel> firstHalf = {
        {Item::Sun, &G::doesHaveSun, &G::doesHaveSunPanelOn,
         {&G::imageRoom1WeatherSun, &G::imageWeatherSun, &G::imageZoomWeatherSun}, {}, {}},
        {Item::Cloud, &G::doesHaveCloud, &G::doesHaveCloudPanelOn,
         {&G::imageRoom1WeatherCloud, &G::imageWeatherCloud, &G::imageZoomWeatherCloud}, {}, "Play_RainSmooth"},
        {Item::RainPanel, &G::doesHaveRainPanel, &G::doesHaveRainPanelOn,
         {&G::imageRoom1WeatherRain, &G::imageWeatherRain, &G::imageZoomWeatherRain}, "Stop_RainSmooth",
         "Play_Rain"},
        {Item::MoonPanel, &G::doesHaveMoonPanel, &G::doesHaveMoonPanelOn,
         {&G::imageRoom1WeatherMoon, &G::imageWeatherMoon, &G::imageZoomWeatherMoon}, "Stop_Rain",
         "Play_Wave"},
    };
    static const std::vector<WeatherPanel> secondHalf = {
        {Item::StormPanel, &G::doesHaveStorm, &G::doesHaveStormPanelOnA,
         {&G::imageRoom1WeatherStormA, &G::imageWeatherStormA, &G::imageZoomWeatherStormA}, {}, "Play_Storm"},
        // The space bird flies over the cloud until the rat room shows it inside.
        {Item::Cloud, &G::doesHaveCloud, &G::doesHaveCloudPanelOnA,
         {&G::imageRoom1WeatherCloudA, &G::imageWeatherCloudA, &G::imageZoomWeatherCloudA,
          &G::imageSpaceBirdMini},
         "Stop_Storm", "Play_RainSmooth"},
        {Item::RainPanel, &G::doesHaveRainPanel, &G::doesHaveRainPanelOnA,
         {&G::imageRoom1WeatherRainA, &G::imageWeatherRainA, &G::imageZoomWeatherRainA}, "Stop_RainSmooth",
         "Play_Rain"},
        {Item::MoonPanel, &G::doesHaveMoonPanel, &G::doesHaveMoonPanelOnA,
         {&G::imageRoom1WeatherMoonA, &G::imageWeatherMoonA, &G::imageZoomWeatherMoonA}, "Stop_Rain",
         "Play_Wave"},
        // The lobster brings the last panel's room picture on the next turn
        // to wall 1 (walls.cpp).
        {Item::LastPanel, &G::doesHaveLastPanel, &G::doesHaveLastPanelOnA,
         {&G::imageWeatherLastA, &G::imageZoomWeatherLastA}, "Stop_Wave", "Play_LastDoor"},
    };
    return board == Board::FirstHalf ? firstHalf : secondHalf;
}

std::span<const G::Method> G::weatherBoardMethods() {
    static constexpr Method kMethods[] = {
        QUORVANE_GAME_METHOD(PushButtonSetWeatherPanel, Handler),
        QUORVANE_GAME_METHOD(PushButtonSetWeatherPanelA, Handler),
        QUORVANE_GAME_METHOD(WeatherPanelOn, FollowUp),
    };
    return kMethods;
}

void G::PushButtonSetWeatherPanel() { placeHeldPanel(Board::FirstHalf); }

void G::PushButtonSetWeatherPanelA() { placeHeldPanel(Board::SecondHalf); }

// A placed panel lets go of its selection, so the rows after it find nothing
// held and one press places one panel at most.
void G::placeHeldPanel(Board board) {
    for (const WeatherPanel& panel : weatherBoard(board)) {
        if (this->*panel.obtained != 1 || this->*panel.placed != 0 || !isHeld(panel.item)) continue;
        for (SceneObject* G::*picture : panel.pictures) (this->*picture)->show();
        imageZoomWeatherBack->hide();
        imageBlockTouch->show();
        invoke(&G::BlockTouchOff, kPlacementSeconds);
        post("Play_Good");
        if (!panel.stops.empty()) post(panel.stops);
        if (!panel.starts.empty()) post(panel.starts);
        takeFromBar(panel.item);
        this->*panel.placed = 1;
        invoke(&G::WeatherPanelOn, kPlacementSeconds);
        SaveGamedata();
        releaseItem(panel.item);
    }
}

void G::WeatherPanelOn() { imageZoomWeatherBack->show(); }

}  // namespace quorvane
