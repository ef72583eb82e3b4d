#pragma once

#include "platform/system_language.h"

#include <string_view>

namespace quorvane {

// The table of external addresses that ships with the game's content
// (content/links.json). Links are named by id ("developer-android", ...) and
// may have a variant per language, so no address is written into code.
class Links {
public:
    // The address of a link in a language (the link's only address when it
    // has no language variants); empty, and reported, when the table lacks it.
    virtual std::string_view address(std::string_view linkId, Language language) const = 0;

protected:
    ~Links() = default;
};

class UrlOpener {
public:
    // Opens the link's address in the browser or store, without waiting.
    // Only addresses of the links table can be opened.
    virtual void openLink(std::string_view linkId, Language language) = 0;

protected:
    ~UrlOpener() = default;
};

}  // namespace quorvane
