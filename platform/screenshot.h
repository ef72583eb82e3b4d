#pragma once

#include <string>
#include <string_view>

namespace quorvane {

class Screenshot {
public:
    // The app's persistent data folder, without a trailing slash.
    virtual std::string persistentDataPath() const = 0;
    // Writes the screen as a PNG into fileName inside the persistent data
    // folder, once the current frame has been drawn. fileName is a plain file
    // name; anything with a path separator is refused.
    virtual void captureScreenshot(std::string_view fileName) = 0;
    virtual bool fileExists(const std::string& path) const = 0;
    virtual void deleteFile(const std::string& path) = 0;

protected:
    ~Screenshot() = default;
};

}  // namespace quorvane
