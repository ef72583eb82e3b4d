/*
 * Runs the title screen: it words the new-game question from the stored clear flag, then reacts to
 * button presses. Starting and starting anew both cover the screen and schedule TitleWait, which
 * loads the game scene; starting anew deletes progress first. The object pointers begin null and
 * are used unchecked, so they must be bound through fieldSlots before start runs.
 */
#include "title/quorvane_title_manager.h"

namespace quorvane {
namespace {

// The wait under the cover before the game scene loads.
constexpr double kEnterGameDelay = 5.0;

struct Question {
    std::string_view japanese, korean, english;
};

constexpr Question kReplayWithClearItem{
    "クリアアイテムを持った状態で初めからプレイしますか？",
    "클리어 아이템을 가진 상태에서 처음부터 플레이 하겠습니까?",
    "Do you play from the beginning with a clear item?",
};

constexpr Question kDeleteSavedData{
    "今までのゲームデータを消去してもよろしいでしょうか？",
    "지금까지의 게임 데이터를 전부 제거해도 괜찮습니까?",
    "Is it ok to delete saved data?",
};

}  // namespace

QuorvaneTitleManager::QuorvaneTitleManager(const ControllerContext& context)
    : Behaviour<QuorvaneTitleManager>(context) {}

// Each entry takes its name from the method's identifier, so renaming a method also changes its
// name in the table. The array is static because the returned span only points at it.
std::span<const QuorvaneTitleManager::Method> QuorvaneTitleManager::methodTable() {
#define QUORVANE_TITLE_METHOD(name, access) Method{#name, &QuorvaneTitleManager::name, Access::access}
    static constexpr Method kMethods[] = {
        QUORVANE_TITLE_METHOD(PushStartButton, Handler),
        QUORVANE_TITLE_METHOD(PushDeleteOkButton, Handler),
        QUORVANE_TITLE_METHOD(PushDeleteOkNoButton, Handler),
        QUORVANE_TITLE_METHOD(PushNewGameButton, Handler),
        QUORVANE_TITLE_METHOD(SelectOther, Handler),
        QUORVANE_TITLE_METHOD(TitleWait, FollowUp),
    };
#undef QUORVANE_TITLE_METHOD
    return kMethods;
}

// The slots hold addresses of this object's members, so they are valid only while it lives at the
// same place.
std::vector<FieldSlot> QuorvaneTitleManager::fieldSlots() {
    return {
        {.name = "DeleteOk", .kind = FieldSlot::Kind::Object, .objects = &DeleteOk},
        {.name = "TitleStartText", .kind = FieldSlot::Kind::Object, .objects = &TitleStartText},
        {.name = "imageDontTouch", .kind = FieldSlot::Kind::Object, .objects = &imageDontTouch},
        {.name = "imageBlackOut", .kind = FieldSlot::Kind::Object, .objects = &imageBlackOut},
        {.name = "TitleNAnimator", .kind = FieldSlot::Kind::Animator, .animator = &TitleNAnimator},
    };
}

void QuorvaneTitleManager::start() {
    // Only the exact value 1 counts as cleared: a stored 2, like 0, sets no trigger and selects
    // kDeleteSavedData.
    ClearFirst = platform.store.getInt(Key_ClearFirst, 0);
    if (ClearFirst == 1) TitleNAnimator->setTrigger("On");
    // After a first escape a new game keeps the clear item, so the question
    // offers to replay with it instead of warning about lost data.
    const Question& question = ClearFirst == 1 ? kReplayWithClearItem : kDeleteSavedData;
    TitleMessage(byLanguage(language(), question.japanese, question.korean, question.english));
}

void QuorvaneTitleManager::PushStartButton() {
    DeleteOk->hide();
    imageDontTouch->show();
    imageBlackOut->show();
    invoke(&QuorvaneTitleManager::TitleWait, kEnterGameDelay);
}

void QuorvaneTitleManager::PushDeleteOkButton() { DeleteOk->show(); }

void QuorvaneTitleManager::PushDeleteOkNoButton() { DeleteOk->hide(); }

// Progress is deleted at the press, not after the delay, so leaving during the wait does not bring
// it back. The clear flag survives, so a later title start still offers the replay question.
void QuorvaneTitleManager::PushNewGameButton() {
    DeleteOk->hide();
    imageDontTouch->show();
    imageBlackOut->show();
    // Every progress key but the clear flag, in record order; keys of
    // anything else stay.
    for (std::string_view key : kProgressKeys)
        if (key != Key_ClearFirst) platform.store.deleteKey(key);
    platform.store.flush();
    DeleteOk->hide();
    invoke(&QuorvaneTitleManager::TitleWait, kEnterGameDelay);
}

void QuorvaneTitleManager::SelectOther() { platform.urls.openLink("developer-android", language()); }

void QuorvaneTitleManager::TitleWait() { platform.scenes.loadScene("QuorvaneGameScene"); }

void QuorvaneTitleManager::TitleMessage(std::string_view mes) { TitleStartText->setText(mes); }

// Reports the value read by start, without reading the store again.
void QuorvaneTitleManager::describeState(StateVisitor& visitor) const {
    visitor.integer("flags", "ClearFirst", ClearFirst);
}

}  // namespace quorvane
