// The hint button of the menu: one sentence chosen from the progress flags.

#include "game/hint_table.h"
#include "game/quorvane_game_manager.h"

#include <span>

namespace quorvane {

std::span<const QuorvaneGameManager::Method> QuorvaneGameManager::hintMethods() {
    static constexpr Method kMethods[] = {
        QUORVANE_GAME_METHOD(PushButtonHint, Handler),
        QUORVANE_GAME_METHOD(PushButtonHintOnClose, Handler),
    };
    return kMethods;
}

void QuorvaneGameManager::PushButtonHint() {
    post("Play_Click");
    ShowHint();
}

void QuorvaneGameManager::ShowHint() {
    std::span<const hints::HintRule> rules;
    if (doesHaveAfterStory == 1) {
        rules = hints::secondHalfRules();
    } else if (doesHaveAfterStory == 0) {
        rules = hints::firstHalfRules();
    } else {
        return;  // a damaged record belongs to neither half
    }
    // The last rule that holds wins; searching from the end finds it with a
    // single show of the panel. No rule holding leaves the panel as it was.
    // Reverse iterators, not std::views::reverse: the web build's C++
    // library (Emscripten 3.1.6) has no reverse view.
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        if (this->*rule->flag != rule->value) continue;
        const hints::HintText& text = hints::hintText(rule->text);
        HintMessage(byLanguage(language(), text.japanese, text.korean, text.english));
        return;
    }
}

void QuorvaneGameManager::HintMessage(std::string_view mes) {
    imageHintOn->show();
    HintMessageText->setText(mes);
}

void QuorvaneGameManager::PushButtonHintOnClose() {
    imageHintOn->hide();
    post("Play_Click");
}

}  // namespace quorvane
