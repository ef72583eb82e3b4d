#pragma once

#include "engine/engine.h"
#include "platform/system_language.h"

#include <chrono>
#include <string>
#include <vector>

namespace quorvane::desktop {

// What the desktop does once the engine has decided: pages open in the
// browser through xdg-open, the share sheet is the clipboard, and a short
// notice tells the player so.
class DesktopHost final : public engine::Host {
public:
    explicit DesktopHost(const SystemLanguage& language) : language_(language) {}

    void openUrl(const std::string& address) override;
    void share(const std::string& text, const std::string& linkText, const std::string& imagePath) override;

    // The notice to show now, empty when none; it lasts a few seconds.
    const std::string& notice(std::chrono::steady_clock::time_point now);

private:
    const SystemLanguage& language_;
    std::string notice_;
    std::chrono::steady_clock::time_point noticeUntil_{};
};

// Starts a program with an argument vector, never through a shell, without
// waiting for it and without leaving a zombie; false when it could not start.
bool startDetached(const std::vector<std::string>& arguments);

// The texts the desktop itself shows.
std::string_view clipboardNotice(Language language);

}  // namespace quorvane::desktop
