/*
 * Picks the language from an override or, without one, from the environment. Both lookups share
 * one code table but match differently: a locale needs only to start with a code, while
 * parseLanguageCode() wants the code alone.
 */
#include "engine/system_language_env.h"

#include <array>
#include <cstdlib>

namespace quorvane::engine {

namespace {

struct LanguageCode {
    std::string_view code;
    Language language;
};

// Both a whole code (--lang) and the start of a locale name ("ja_JP.UTF-8").
constexpr std::array<LanguageCode, 3> kLanguageCodes{{
    {"ja", Language::Japanese},
    {"ko", Language::Korean},
    {"en", Language::Other},
}};

constexpr std::array<const char*, 3> kLocaleVariables{"LC_ALL", "LC_MESSAGES", "LANG"};

// What follows the code is not looked at: "ko_KR.UTF-8" and "ko" both give Korean, and "C" falls
// through to Other.
Language languageOfLocale(std::string_view locale) {
    for (const LanguageCode& entry : kLanguageCodes) {
        if (locale.starts_with(entry.code)) return entry.language;
    }
    return Language::Other;
}

}  // namespace

Language EnvLanguage::current() const {
    if (override_) return *override_;
    for (const char* variable : kLocaleVariables) {
        const char* value = std::getenv(variable);
        // The first variable with a value settles it, even when its locale matches no code:
        // LC_ALL=C with LANG=ja_JP.UTF-8 gives Other.
        if (value != nullptr && *value != '\0') return languageOfLocale(value);
    }
    return Language::Other;
}

// "en" gives Other while "ja_JP" or an empty code gives nullopt, so a caller can tell a chosen
// Other from an unknown code.
std::optional<Language> parseLanguageCode(std::string_view code) {
    for (const LanguageCode& entry : kLanguageCodes) {
        if (code == entry.code) return entry.language;
    }
    return std::nullopt;
}

}  // namespace quorvane::engine
