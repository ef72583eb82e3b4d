#pragma once

#include "platform/system_language.h"

#include <string_view>

namespace quorvane::web {

// The language of a browser's language tag (the first of
// navigator.languages): its primary subtag, whatever its case, decides, so
// "ja-JP" is Japanese and "jam" (Jamaican Creole) is not.
Language languageOfTag(std::string_view tag);

}  // namespace quorvane::web
