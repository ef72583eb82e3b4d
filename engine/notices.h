#pragma once

#include "platform/system_language.h"

#include <string_view>

namespace quorvane::engine {

// The notice the engine draws over the room while progress is not being
// kept: since a save failed, until one succeeds.
std::string_view saveFailedNotice(Language language);

}  // namespace quorvane::engine
