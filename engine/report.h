#pragma once

#include <functional>
#include <string>

namespace quorvane::engine {

// Where the engine tells of problems it survives: a damaged store, a failed
// flush, a content fault met at run time. Each message names what and where.
using Report = std::function<void(const std::string& message)>;

// Writes the message to standard error, one line, prefixed with the program.
void reportToStderr(const std::string& message);

}  // namespace quorvane::engine
