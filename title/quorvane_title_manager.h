#pragma once

#include "game/progress_record.h"
#include "platform/controller.h"

#include <span>
#include <string_view>
#include <vector>

namespace quorvane {

// The controller of the title scene: start, new game behind a confirmation,
// and the link to the maker's other games. It reads the clear flag and
// deletes progress keys; it never writes a value.
class QuorvaneTitleManager final : public Behaviour<QuorvaneTitleManager> {
public:
    explicit QuorvaneTitleManager(const ControllerContext& context);

    static constexpr std::string_view Key_ClearFirst = kClearFirstKey;

    SceneObject* DeleteOk = nullptr;        // the new-game confirmation
    SceneObject* TitleStartText = nullptr;  // its question
    SceneObject* imageDontTouch = nullptr;  // takes every touch while the game scene is entered
    SceneObject* imageBlackOut = nullptr;
    Animator* TitleNAnimator = nullptr;
    int ClearFirst = 0;  // the progress flag, read at every title start

    void PushStartButton();
    void PushDeleteOkButton();
    void PushDeleteOkNoButton();
    void PushNewGameButton();
    void SelectOther();

    static std::span<const Method> methodTable();
    std::vector<FieldSlot> fieldSlots() override;
    void start() override;
    void describeState(StateVisitor& visitor) const override;

private:
    void TitleWait();
    void TitleMessage(std::string_view mes);
};

}  // namespace quorvane
