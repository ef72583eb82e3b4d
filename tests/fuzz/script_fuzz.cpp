// Fuzz target: the headless script parser. Whatever the bytes, parseScript
// gives commands of the language with their words, or an error naming a
// line of the script.

#include "backends/headless/script.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using quorvane::headless::ScriptError;
using quorvane::headless::ScriptLine;

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG and the fuzzer
// sees a crash.
void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One more than the line feeds: empty text has 1 line, and text ending in a line feed counts
    // the empty line after it.
    const int lineCount = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const auto parsed = quorvane::headless::parseScript(text);
    if (const auto* error = std::get_if<ScriptError>(&parsed)) {
        require(error->line >= 1 && error->line <= lineCount && !error->message.empty());
        return 0;
    }
    int previous = 0;
    for (const ScriptLine& line : std::get<std::vector<ScriptLine>>(parsed)) {
        require(line.number > previous && line.number <= lineCount);
        previous = line.number;
        require(!line.command.empty());
        for (const std::string& word : line.args) {
            require(!word.empty());
            require(word.find_first_of(" \t\r\n") == std::string::npos);
        }
        // Any text must be accepted here, including a broken escape at its end, and the result may
        // never be longer than what was written.
        const std::string shown = quorvane::headless::unescapeText(line.rest);
        require(shown.size() <= line.rest.size());
    }
    return 0;
}
