// The second half's darkness fades in over minutes and then stays: at its
// deepest the room must still be a room a player can read, on every wall.

#include "engine/render/renderer.h"
#include "tests/game/game_fixture.h"

#include <array>

namespace quorvane::testing {
namespace {

class DarknessTest : public GameTest {
protected:
    engine::render::Renderer renderer{std::filesystem::path(QUORVANE_CONTENT_DIR) / "fonts" / "QuorvaneSans.otf",
                                      [this](const std::string& m) { reports.push_back(m); }};

    // The mean brightness (0 to 1) of the part of the screen the walls fill.
    double wallBrightness() {
        engine::render::Framebuffer frame;
        frame.resize(270, 480);
        renderer.draw(*engine->scene(), frame);
        const int wallRows = frame.height * (1780 + 660) / 3560;  // the strip's height in the portrait layout
        double sum = 0;
        for (int y = 0; y < wallRows; ++y) {
            const std::uint8_t* pixel = frame.row(y);
            for (int x = 0; x < frame.width; ++x, pixel += 4)
                sum += (0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]) / 255;
        }
        return sum / (static_cast<double>(wallRows) * frame.width);
    }
};

TEST_F(DarknessTest, TheDeepestDarknessLeavesEveryWallReadable) {
    static constexpr std::array<const char*, 4> kTurns = {"PushButtonMove1", "PushButtonMove2", "PushButtonMove3",
                                                           "PushButtonMove4"};
    // The left curtain open, so the curtain's own, faster fade runs as well.
    startGame({{"P_AfterStory", 1}, {"P_ClearFirst", 1}, {"P_CartainLOpen", 1}});
    wait(5.5);
    std::array<double, 4> before{};
    for (std::size_t wall = 0; wall < kTurns.size(); ++wall) {
        press(kTurns[wall]);
        before[wall] = wallBrightness();
    }
    wait(300);  // the fade ends after about four minutes
    for (std::size_t wall = 0; wall < kTurns.size(); ++wall) {
        press(kTurns[wall]);
        const double after = wallBrightness();
        EXPECT_LT(after, before[wall] * 0.9) << "wall " << wall + 1 << " should darken";
        EXPECT_GT(after, before[wall] * 0.4) << "wall " << wall + 1 << " goes too dark to read";
    }
}

}  // namespace
}  // namespace quorvane::testing
