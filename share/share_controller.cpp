/*
 * Turns a press of a share button into a routine that clears the view, captures the screen and,
 * once the picture is on disk, hands text, links and picture to the share sheet. Both handlers
 * start the same routine; the flow value they give it decides what is hidden, which texts are used
 * and which link comes first. The first step runs while the routine is being started, so the
 * objects are hidden before the captured frame is drawn. The routine works on its controller
 * through a reference and therefore must not outlive it.
 */
#include "share/share_controller.h"

#include <string_view>

namespace quorvane {
namespace {

// The picture's file in the persistent data folder; each share replaces it.
constexpr std::string_view kImageFile = "image.png";

struct FlowTexts {
    std::string_view japanese, korean, english;
    // True puts the iOS line above the Android line in the link text, false the other way round.
    bool iosLinkFirst;
};

constexpr FlowTexts kMidGameTexts{
    "QuorvaneRoomを脱出中です！\n#EscapeGameQuorvaneRoom\n#brackenvaultGames",
    "QuorvaneRoom을 탈출하는 중입니다!\n#EscapeGameQuorvaneRoom\n#brackenvaultGames",
    "Just escaping QuorvaneRoom!\n#EscapeGameQuorvaneRoom\n#brackenvaultGames",
    true,
};

constexpr FlowTexts kAfterClearingTexts{
    "おめでとうございます!QuorvaneRoomから脱出しました\n#EscapeGameQuorvaneRoom\n#brackenvaultGames",
    "축하드립니다! QuorvaneRoom에서 탈출 성공했습니다!\n#EscapeGameQuorvaneRoom\n#brackenvaultGames",
    "Congratulations! Just escaped from QuorvaneRoom.\n#EscapeGameQuorvaneRoom\n#brackenvaultGames",
    false,
};

}  // namespace

// One share: the first step hides, clears the old picture and asks for the
// capture; every later frame shows the hidden objects again and offers the
// picture once its file exists. It waits without limit; leaving the scene
// ends it.
class ShareController::ShareRoutine final : public Routine {
public:
    ShareRoutine(ShareController& owner, Flow flow) : owner_(owner), flow_(flow) {}

    bool step() override {
        Screenshot& screenshot = owner_.platform.screenshot;
        if (step_ == Step::Start) {
            owner_.hideForPicture(flow_);
            path_ = screenshot.persistentDataPath() + "/" + std::string(kImageFile);
            // A picture left by an earlier share would pass the existence check of the next step
            // and be offered in place of the new one, so it goes before the capture is requested.
            if (screenshot.fileExists(path_)) screenshot.deleteFile(path_);
            screenshot.captureScreenshot(kImageFile);
            step_ = Step::Waiting;
            return true;
        }
        // Comes before the file check, so the button is back from the second step on, even when
        // the picture takes many frames to appear.
        owner_.showAgain(flow_);
        if (!screenshot.fileExists(path_)) return true;
        owner_.offer(flow_, path_);
        return false;
    }

private:
    enum class Step { Start, Waiting };
    ShareController& owner_;
    Flow flow_;
    Step step_ = Step::Start;
    std::string path_;
};

ShareController::ShareController(const ControllerContext& context) : Behaviour<ShareController>(context) {}

std::span<const ShareController::Method> ShareController::methodTable() {
    // Static, because the returned span only points at the array and is used after the return.
    static constexpr Method kMethods[] = {
        {"Share", &ShareController::Share, Access::Handler},
        {"ShareClear", &ShareController::ShareClear, Access::Handler},
    };
    return kMethods;
}

std::vector<FieldSlot> ShareController::fieldSlots() {
    return {{.name = "buttonShareButton", .kind = FieldSlot::Kind::Object, .objects = &buttonShareButton},
            {.name = "imageMenu", .kind = FieldSlot::Kind::Object, .objects = &imageMenu}};
}

void ShareController::Share() { platform.frame.startRoutine(_Share()); }

void ShareController::ShareClear() { platform.frame.startRoutine(_ShareClear()); }

std::unique_ptr<Routine> ShareController::_Share() { return std::make_unique<ShareRoutine>(*this, Flow::MidGame); }

std::unique_ptr<Routine> ShareController::_ShareClear() {
    return std::make_unique<ShareRoutine>(*this, Flow::AfterClearing);
}

void ShareController::hideForPicture(Flow flow) {
    buttonShareButton->hide();
    // The flow after clearing never touches imageMenu, here or in showAgain; the two conditions
    // must stay alike, or something hidden would not come back.
    if (flow == Flow::MidGame) imageMenu->hide();
}

void ShareController::showAgain(Flow flow) {
    buttonShareButton->show();
    if (flow == Flow::MidGame) imageMenu->show();
}

// Text and store pages follow the language at the moment of sharing.
void ShareController::offer(Flow flow, const std::string& imagePath) {
    const FlowTexts& texts = flow == Flow::MidGame ? kMidGameTexts : kAfterClearingTexts;
    // Read once, so the text and both links agree on one language even if the device's setting
    // changes meanwhile.
    const Language now = language();
    const std::string ios = "(iOS)" + std::string(platform.links.address("developer-ios", now));
    const std::string android = "(Android)" + std::string(platform.links.address("developer-android", now));
    const std::string linkText = texts.iosLinkFirst ? ios + "\n" + android : android + "\n" + ios;
    platform.shareSheet.share(byLanguage(now, texts.japanese, texts.korean, texts.english), linkText, imagePath);
}

}  // namespace quorvane
