#pragma once

#include <string_view>

namespace quorvane {

class ShareSheet {
public:
    // Offers the text, a link text and the picture at imagePath to the
    // platform's sharing targets. Returns at once; the result is not reported.
    virtual void share(std::string_view text, std::string_view linkText,
                       std::string_view imagePath) = 0;

protected:
    ~ShareSheet() = default;
};

}  // namespace quorvane
