#pragma once

#include "platform/controller.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quorvane {

// Shares a screenshot of the game with a short text and the maker's store
// pages through the platform's share sheet. A scene holds one instance per
// flow: mid-game from the menu, and after an escape from the clear screen.
// Each hides its own button (and, mid-game, the menu) for the picture, waits
// frame by frame until the picture file exists, shows them again and offers
// text, links and picture.
class ShareController final : public Behaviour<ShareController> {
public:
    explicit ShareController(const ControllerContext& context);

    SceneObject* buttonShareButton = nullptr;  // this flow's share button
    SceneObject* imageMenu = nullptr;          // the menu panel; left alone after an escape

    // The share button of the menu.
    void Share();
    // The share button shown after an escape.
    void ShareClear();

    // The routines the two buttons start; the platform steps them once per frame.
    std::unique_ptr<Routine> _Share();
    std::unique_ptr<Routine> _ShareClear();

    static std::span<const Method> methodTable();
    std::vector<FieldSlot> fieldSlots() override;

private:
    enum class Flow { MidGame, AfterClearing };
    class ShareRoutine;

    void hideForPicture(Flow flow);
    void showAgain(Flow flow);
    void offer(Flow flow, const std::string& imagePath);
};

}  // namespace quorvane
