#pragma once

#include "backends/web/web_store.h"
#include "engine/engine.h"
#include "platform/system_language.h"

#include <filesystem>
#include <optional>

namespace quorvane::web {

// The page's localStorage.
class LocalStorage final : public ItemStorage {
public:
    Read read(const std::string& key) const override;
    std::optional<std::string> write(const std::string& key, const std::string& text) override;
    std::optional<std::string> copy(const std::string& from, const std::string& to) override;
};

// The first of navigator.languages, asked anew at every call.
class BrowserLanguage final : public SystemLanguage {
public:
    Language current() const override;
};

// What the browser does once the engine has decided: pages open in a new tab
// with noopener, the share sheet is the Web Share API (with the picture where
// the browser can share files; else the text and links are copied and the
// picture is offered as a download), and a screenshot is written to the
// persistent folder and synced to IndexedDB.
class WebHost final : public engine::Host {
public:
    explicit WebHost(const SystemLanguage& language) : language_(language) {}

    void openUrl(const std::string& address) override;
    void share(const std::string& text, const std::string& linkText, const std::string& imagePath) override;
    bool writeScreenshot(const std::filesystem::path& path, const engine::render::Framebuffer& frame) override;
    // Drawn on the GPU, the screenshot is the canvas's picture, which the page
    // encodes off the main thread once the frame is drawn.
    bool captureScreen(const std::filesystem::path& path) override;
    void setCapturesScreen(bool captures) { capturesScreen_ = captures; }
    // The screenshot asked for in this frame, if any, once; the page is to
    // take it right after the frame is drawn.
    std::optional<std::filesystem::path> takeCapture();

private:
    const SystemLanguage& language_;
    bool capturesScreen_ = false;
    std::optional<std::filesystem::path> capture_;
};

// Shows a frame on the page's canvas, which takes its size.
void present(const engine::render::Framebuffer& frame);
// Has the page encode the GPU canvas's picture as a PNG file at path, off the
// main thread; called right after the frame is drawn.
void captureCanvas(const std::filesystem::path& path);

}  // namespace quorvane::web
