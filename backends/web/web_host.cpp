/*
 * Carries the engine's requests over to the page's JavaScript and turns the answers back into C++
 * values. Storage calls return a status and may hand over text allocated with malloc, which is
 * copied into a string and freed here. A GPU screenshot takes two steps: captureScreen() only
 * records a path, and takeCapture() gives it up once so that captureCanvas() can be called after
 * drawing. A framebuffer screenshot is written at once and then synced.
 */
#include "backends/web/web_host.h"

#include "backends/web/web_language.h"
#include "engine/report.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

// The page's side, in web_platform.js.
extern "C" {
// As read() takes it, a positive result means text holds the item, a negative one means text holds
// an error message, and zero means neither.
int quorvane_storage_read(const char* key, char** text, int* length);
// Here and in the copy below, nonzero means success; on zero the error text passes to the caller,
// who frees it.
int quorvane_storage_write(const char* key, const char* text, int length, char** error);
int quorvane_storage_copy(const char* from, const char* to, char** error);
void quorvane_language_tag(char* buffer, int size);
void quorvane_open_page(const char* address);
void quorvane_share(const char* text, const char* picturePath, const char* copiedNotice, const char* saveLabel);
void quorvane_capture(const char* picturePath);
void quorvane_sync_files();
void quorvane_present(const unsigned char* pixels, int width, int height);
}

namespace quorvane::web {

namespace {

// A text the page made with malloc, taken over and freed.
std::string takeText(char* text) {
    // A null text becomes an empty string, and freeing null does nothing, so callers need no
    // check.
    std::string taken = text ? text : "";
    std::free(text);
    return taken;
}

struct ShareTexts {
    const char* copied;
    const char* save;
};

constexpr ShareTexts kJapaneseShareTexts{"テキストとリンクをコピーしました", "画像を保存"};
constexpr ShareTexts kKoreanShareTexts{"텍스트와 링크를 복사했습니다", "이미지 저장"};
constexpr ShareTexts kEnglishShareTexts{"The text and links are copied", "Save the picture"};

}  // namespace

ItemStorage::Read LocalStorage::read(const std::string& key) const {
    char* text = nullptr;
    int length = 0;
    const int status = quorvane_storage_read(key.c_str(), &text, &length);
    Read result;
    if (status > 0) {
        result.status = Read::Status::Read;
        // The length bounds the copy rather than a terminator, so a zero byte inside the item does
        // not cut it short.
        result.text.assign(text, static_cast<std::size_t>(std::max(0, length)));
        std::free(text);
    } else if (status < 0) {
        result.status = Read::Status::Failed;
        result.error = takeText(text);
    }
    return result;
}

std::optional<std::string> LocalStorage::write(const std::string& key, const std::string& text) {
    char* error = nullptr;
    if (quorvane_storage_write(key.c_str(), text.data(), static_cast<int>(text.size()), &error) != 0)
        return std::nullopt;
    // Even an empty message is returned as a value, so a failure without text is not mistaken for
    // success, which is nullopt.
    return takeText(error);
}

std::optional<std::string> LocalStorage::copy(const std::string& from, const std::string& to) {
    char* error = nullptr;
    if (quorvane_storage_copy(from.c_str(), to.c_str(), &error) != 0) return std::nullopt;
    return takeText(error);
}

Language BrowserLanguage::current() const {
    // Zeroed first, so the tag reads as an empty string if the page writes nothing.
    std::array<char, 64> tag{};
    quorvane_language_tag(tag.data(), static_cast<int>(tag.size()));
    return languageOfTag(tag.data());
}

void WebHost::openUrl(const std::string& address) {
    if (!engine::isPageAddress(address)) {
        engine::reportToStderr("not opened: \"" + address + "\" is not an http or https address");
        return;
    }
    quorvane_open_page(address.c_str());
}

void WebHost::share(const std::string& text, const std::string& linkText, const std::string& imagePath) {
    const std::string message = linkText.empty() ? text : text + "\n" + linkText;
    const ShareTexts& texts =
        byLanguage(language_.current(), kJapaneseShareTexts, kKoreanShareTexts, kEnglishShareTexts);
    // The page reads the picture, once a screenshot still being encoded is done.
    quorvane_share(message.c_str(), imagePath.c_str(), texts.copied, texts.save);
}

bool WebHost::captureScreen(const std::filesystem::path& path) {
    // Refused until setCapturesScreen(true); once accepted, a second request before takeCapture()
    // replaces the first path.
    if (!capturesScreen_) return false;
    capture_ = path;
    return true;
}

std::optional<std::filesystem::path> WebHost::takeCapture() {
    auto taken = std::move(capture_);
    // Moving from an optional leaves it holding a value, so without this reset the next call would
    // return a capture again.
    capture_.reset();
    return taken;
}

void captureCanvas(const std::filesystem::path& path) { quorvane_capture(path.c_str()); }

bool WebHost::writeScreenshot(const std::filesystem::path& path, const engine::render::Framebuffer& frame) {
    if (!Host::writeScreenshot(path, frame)) return false;
    // The folder lives in memory; IndexedDB keeps it for the next visit.
    quorvane_sync_files();
    return true;
}

void present(const engine::render::Framebuffer& frame) {
    quorvane_present(frame.pixels.data(), frame.width, frame.height);
}

}  // namespace quorvane::web
