/*
 * Cuts the tag at its first hyphen or underscore, or takes it whole, and lowers ASCII letters
 * before the lookup, so "KO_kr" is looked up as "ko".
 */
#include "backends/web/web_language.h"

#include "engine/system_language_env.h"

#include <string>

namespace quorvane::web {

Language languageOfTag(std::string_view tag) {
    const std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
    std::string lower(primary);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return engine::parseLanguageCode(lower).value_or(Language::Other);
}

}  // namespace quorvane::web
