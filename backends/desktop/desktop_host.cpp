#include "backends/desktop/desktop_host.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvane::desktop {
namespace {

constexpr std::chrono::seconds kNoticeTime{3};

}  // namespace

std::string_view clipboardNotice(Language language) {
    switch (language) {
    case Language::Japanese: return "テキストとリンクをクリップボードにコピーしました";
    case Language::Korean: return "텍스트와 링크를 클립보드에 복사했습니다";
    case Language::Other: break;
    }
    return "The text and links are copied to the clipboard";
}

bool startDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Two forks: the middle child ends at once, so the program is adopted by
    // init and reaped there; we wait only for the middle one.
    const pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        const pid_t child = fork();
        if (child == 0) {
            setsid();
            execvp(argv[0], argv.data());
            _exit(127);
        }
        _exit(child < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void DesktopHost::openUrl(const std::string& address) {
    // Only addresses of the shipped links table reach here; still, the
    // opener is handed nothing but a web page (a file: address would open a
    // local file, a leading '-' would read as an option).
    if (!engine::isPageAddress(address)) {
        engine::reportToStderr("not opened: \"" + address + "\" is not an http or https address");
        return;
    }
    if (!startDetached({"xdg-open", address})) engine::reportToStderr("could not start xdg-open for " + address);
}

void DesktopHost::share(const std::string& text, const std::string& linkText, const std::string& /*imagePath*/) {
    const std::string clipboard = linkText.empty() ? text : text + "\n" + linkText;
    if (SDL_SetClipboardText(clipboard.c_str()) != 0) {
        engine::reportToStderr(std::string("the clipboard could not take the shared text: ") + SDL_GetError());
        return;
    }
    notice_ = std::string(clipboardNotice(language_.current()));
    noticeUntil_ = std::chrono::steady_clock::now() + kNoticeTime;
}

const std::string& DesktopHost::notice(std::chrono::steady_clock::time_point now) {
    if (!notice_.empty() && now >= noticeUntil_) notice_.clear();
    return notice_;
}

}  // namespace quorvane::desktop
