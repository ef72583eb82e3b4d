#pragma once

#include "platform/system_language.h"

#include <optional>
#include <string_view>

namespace quorvane::engine {

// The system language of a POSIX environment: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty decides, as the C library
// does for messages. A value starting with "ja" is Japanese, "ko" Korean,
// anything else (also "C", "POSIX" or nothing set) Other.
class EnvLanguage final : public SystemLanguage {
public:
    // Read anew at each call, so a change of the environment shows at the next
    // text chosen; an override, while set, wins.
    Language current() const override;

    // A language chosen by the player or a script; nullopt returns to the
    // environment.
    void setOverride(std::optional<Language> language) { override_ = language; }

private:
    std::optional<Language> override_;
};

// "ja", "ko" or "en" as a language, as given to --lang or a script; nullopt for
// anything else.
std::optional<Language> parseLanguageCode(std::string_view code);

}  // namespace quorvane::engine
