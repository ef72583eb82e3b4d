#include "tests/game/game_fixture.h"

#include "game/progress_record.h"

#include <algorithm>

namespace quorvane::testing {
namespace {

// One lock and the clue in the room that gives its combination: the clue's
// objects, read in panel order, show the pictures that open the lock.
struct Clue {
    const char* name;
    const char* handler;   // press handler stem; panel k is handler + k
    const char* counters;  // counter array
    const char* panels;    // panel object stem; panel k is panels + k
    int band;              // pictures per panel for banded locks, 0 for shared
    std::vector<const char*> objects;
    std::map<std::string, int> record;  // what the story must have reached
    const char* opening;
    // Objects that show the clue on this record, and those of the other half
    // that must not: a clue that differs by half never shows both.
    std::vector<const char*> shownNow;
    std::vector<const char*> hiddenNow;
};

const Clue kClues[] = {
    {"rat-house door: the drinks poured", "PushButtonGPPanel", "buttonGPColor", "buttonGPPanel", 0,
     {"imageZoomGrassDrink1", "imageZoomGrassDrink2", "imageZoomGrassDrink3", "imageZoomGrassDrink4",
      "imageZoomGrassDrink5", "imageZoomGrassDrink6"},
     {{"P_GrassChampagne", 1}, {"P_HorseOn", 1}}, "OpenRatHouse", {"imageZoomGrassOn"}, {}},
    {"box panel: the sock's pattern", "PushButtonOPPanel", "buttonOPColor", "buttonOPPanel", 0,
     {"imageZoomFootPattern1", "imageZoomFootPattern2", "imageZoomFootPattern3", "imageZoomFootPattern4"}, {},
     "OpenOnPanel", {"imageZoomFootPattern"}, {}},
    {"lantern, first half: the coffee spoons", "PushButtonLantanPanel", "buttonLantanColor", "buttonLantanPanel", 0,
     {"imageCoffeeTableSpoon1", "imageCoffeeTableSpoon2", "imageCoffeeTableSpoon3", "imageCoffeeTableSpoon4"},
     {{"P_SetCheese", 1}}, "OpenLantan", {"imageCoffeeTable"}, {"imageCoffeeTableA"}},
    {"lantern, second half: the coffee spoons", "PushButtonLantanPanel", "buttonLantanColor", "buttonLantanPanel", 0,
     {"imageCoffeeTableASpoon1", "imageCoffeeTableASpoon2", "imageCoffeeTableASpoon3", "imageCoffeeTableASpoon4"},
     {{"P_SetCheese", 1}, {"P_AfterStory", 1}}, "OpenLantanA", {"imageCoffeeTableA"}, {"imageCoffeeTable"}},
    {"pot: the duo in the chair with the unicorn", "PushButtonPotPanel", "buttonPotColor", "buttonPotPanel", 0,
     {"imageDuoPainting1", "imageDuoPainting2", "imageDuoPainting3", "imageDuoPainting4"},
     {{"P_GrassChampagne", 1}}, "OpenPot", {"imageDuoPainting"}, {}},
    {"angel panel: desk, paintings by the vase, the duo's feet, the bottle in the hand", "PushButtonAPPanel",
     "buttonAPColor", "buttonAPPanel", 0,
     {"imageAngelDeskPattern", "imageAngelVasePaintingMark", "imageAngelDuoFeet", "imageAngelBottleLabelMark"},
     {{"P_AfterStory", 1}}, "GetMoonPanel", {"imageAngelDesk", "imageAngelVase", "imageAngelDuo", "imageAngelHand"},
     {}},
    {"devil panel: the angel room's ornament", "PushButtonDvPanel", "buttonDvColor", "buttonDvPanel", 4,
     {"imageAngelOrnament1", "imageAngelOrnament2", "imageAngelOrnament3", "imageAngelOrnament4",
      "imageAngelOrnament5"},
     {{"P_AfterStory", 1}}, "OpenDevil", {"imageAngelOrnament"}, {}},
    {"hat, first combination: the gift box's ribbon", "PushButtonHatPanel", "buttonHatNumber", "buttonHatPanel", 3,
     {"imageGiftBoxRibbonKnot1", "imageGiftBoxRibbonKnot2", "imageGiftBoxRibbonKnot3", "imageGiftBoxRibbonKnot4",
      "imageGiftBoxRibbonKnot5"},
     {}, "OpenHat", {"imageGiftBoxRibbon"}, {}},
    {"hat, second combination: the clear item's memo", "PushButtonHatPanel", "buttonHatNumber", "buttonHatPanel", 3,
     {"imageClearMemoHat1", "imageClearMemoHat2", "imageClearMemoHat3", "imageClearMemoHat4", "imageClearMemoHat5"},
     {{"P_ClearFirst", 1}}, "OpenHatA", {}, {}},
    {"hat, second combination: the memo kept in the item bar", "PushButtonHatPanel", "buttonHatNumber",
     "buttonHatPanel", 3,
     {"imageCItemAMemoHat1", "imageCItemAMemoHat2", "imageCItemAMemoHat3", "imageCItemAMemoHat4",
      "imageCItemAMemoHat5"},
     {{"P_ClearFirst", 1}}, "OpenHatA", {}, {}},
    {"flower panel: the five paintings' flowers", "PushButtonFPanel", "buttonFPColor", "buttonFPPanel", 5,
     {"imageGiftBoxPaintingFlower", "imageRatRoomPaintingFlower", "imageZoomDuckPaintingFlower",
      "imageZoomDreamlessPuzzlePaintingFlower", "imageSheepPaintingFlower"},
     {{"P_CloudPanelOn", 1}, {"P_RatHouseOpen", 1}, {"P_Needle", 1}}, "OpenFlower",
     {"imageGiftBoxPainting", "imageRatRoomPainting", "imageZoomDuckPainting", "imageZoomDreamlessPuzzlePainting",
      "imageSheepPainting"},
     {}},
    {"nine tiles: the finished picture, row by row", "PushButtonDPPanel", "buttonDPColor", "buttonDPPanel", 0,
     {"imageDreamlessPuzzleOpenPiece1", "imageDreamlessPuzzleOpenPiece2", "imageDreamlessPuzzleOpenPiece3",
      "imageDreamlessPuzzleOpenPiece4", "imageDreamlessPuzzleOpenPiece5", "imageDreamlessPuzzleOpenPiece6",
      "imageDreamlessPuzzleOpenPiece7", "imageDreamlessPuzzleOpenPiece8", "imageDreamlessPuzzleOpenPiece9"},
     {}, "OpenDreamlessPicture", {}, {}},
};

class CluesTest : public GameTest {
protected:
    // The picture an object shows: its current picture, or its sprite.
    std::string pictureOf(const std::string& object) const {
        const auto* node = engine->scene()->find(object);
        if (node == nullptr) return {};
        const auto& definition = node->definition();
        if (!definition.pictures.empty()) return definition.pictures[static_cast<std::size_t>(node->picture())];
        return definition.look ? definition.look->sprite : std::string();
    }
};

// Each clue, dialled onto its lock's panels on a record where the lock may
// open, schedules the lock's opening: a clue that drifts from the lock's
// combination, or shows a picture its panel cannot show, fails here.
TEST_F(CluesTest, EachClueOpensItsLock) {
    for (const Clue& clue : kClues) {
        SCOPED_TRACE(clue.name);
        for (const auto& key : kProgressKeys) store.deleteKey(key);
        startGame(clue.record);
        for (const char* object : clue.shownNow) EXPECT_TRUE(shown(object)) << object << " should show the clue";
        for (const char* object : clue.hiddenNow) EXPECT_FALSE(shown(object)) << object << " belongs to the other half";
        if (std::string(clue.panels) == "buttonDPPanel")
            for (int tile = 1; tile <= 9; ++tile) press("PushButtonDP" + std::to_string(tile));

        for (std::size_t k = 0; k < clue.objects.size(); ++k) {
            const std::string picture = pictureOf(clue.objects[k]);
            ASSERT_FALSE(picture.empty()) << clue.objects[k] << " is missing or shows no picture";
            const std::string panelName = clue.panels + std::to_string(k + 1);
            const auto* panel = engine->scene()->find(panelName);
            ASSERT_NE(panel, nullptr) << panelName;
            const auto& pictures = panel->definition().pictures;
            const auto found = std::find(pictures.begin(), pictures.end(), picture);
            ASSERT_NE(found, pictures.end()) << clue.objects[k] << " shows " << picture << ", which " << panelName
                                             << " never shows";
            const int target = static_cast<int>(found - pictures.begin());
            if (clue.band > 0) {
                ASSERT_EQ(target / clue.band, static_cast<int>(k))
                    << clue.objects[k] << " shows " << picture << ", outside " << panelName << "'s band";
            }
            const int size = clue.band > 0 ? clue.band : static_cast<int>(pictures.size());
            for (int press = 0; press < size && state().arrays.at(clue.counters)[k] != target; ++press)
                this->press(clue.handler + std::to_string(k + 1));
            ASSERT_EQ(state().arrays.at(clue.counters)[k], target) << panelName;
        }
        EXPECT_TRUE(isPending(clue.opening)) << "the clue's pictures do not open the lock";
    }
}

// The green door's board names the five places whose flower paintings the
// lock asks for, in the lock's order: each of its pictures, on the wall and
// in the door's close-up, is the subject of that place's painting, and the
// wall's are as large as an item well, so that a phone shows them readably.
TEST_F(CluesTest, TheGreenDoorsBoardShowsThePaintingsPlaces) {
    const char* const kPaintingSubjects[] = {"imageGiftBoxPaintingSubject", "imageRatRoomPaintingSubject",
                                             "imageZoomDuckPaintingSubject",
                                             "imageZoomDreamlessPuzzlePaintingSubject", "imageSheepPaintingSubject"};
    startGame();
    const auto* well = engine->scene()->find("imageItemWell1");
    ASSERT_NE(well, nullptr);
    for (std::size_t k = 0; k < std::size(kPaintingSubjects); ++k) {
        const std::string onWall = "imageWall4DoorOrder" + std::to_string(k + 1);
        const std::string inCloseUp = "imageZoomSnakeDoorOrder" + std::to_string(k + 1);
        SCOPED_TRACE(onWall);
        const std::string place = pictureOf(kPaintingSubjects[k]);
        ASSERT_FALSE(place.empty()) << kPaintingSubjects[k];
        EXPECT_EQ(pictureOf(onWall), place);
        EXPECT_EQ(pictureOf(inCloseUp), place);
        const auto* picture = engine->scene()->find(onWall);
        ASSERT_NE(picture, nullptr);
        EXPECT_GE(picture->worldRect().size.x, well->worldRect().size.x);
        EXPECT_GE(picture->worldRect().size.y, well->worldRect().size.y);
    }
}

}  // namespace
}  // namespace quorvane::testing
