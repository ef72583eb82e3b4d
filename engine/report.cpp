#include "engine/report.h"

#include <cstdio>

namespace quorvane::engine {

void reportToStderr(const std::string& message) {
    // Built whole and written at once, so that reports from two threads do not
    // interleave within a line.
    std::string line = "quorvane: " + message;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quorvane::engine
