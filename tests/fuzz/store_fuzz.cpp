// Fuzz target: the store reader. Whatever the bytes, parseStore keeps only
// valid keys, reports on single lines naming the source, and what it keeps
// is written and read back whole.

#include "engine/file_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane::engine;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool reported = false;
    const ParsedStore parsed = parseStore(text, "fuzz", [&](const std::string& message) {
        reported = true;
        require(message.rfind("fuzz", 0) == 0);
        require(message.find('\n') == std::string::npos);
    });
    // Damage is always told.
    require(parsed.intact != reported);
    for (const auto& [key, value] : parsed.values) require(isValidStoreKey(key));

    const std::string again = serializeStore(parsed.values);
    const ParsedStore reread = parseStore(again, "fuzz", [](const std::string&) { std::abort(); });
    require(reread.intact && reread.values == parsed.values);
    return 0;
}
