// crash_bench: the save path killed with SIGKILL a thousand times or more.
//
//   crash_bench [--kills N] [--minutes M] [--folder DIR]
//
// Prints the counts and exits 1 when any record was lost or the run could
// not reach its kills within the time given.

#include "tests/reliability/crash_harness.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Takes the text only when strtol consumes all of it and the number lies within low to high, so
// "", "12x" and, with a low of 1, "0" are refused. A number too big for long comes back as
// LONG_MAX, which the range check refuses as long as high is below that. out is overwritten even
// on refusal; main then exits, so it never uses such a value.
bool readCount(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
    long kills = 1000;
    long minutes = 20;
    fs::path folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // A refused value matches no later branch either and ends at the usage message. The upper
        // bound also keeps kills within int for the cast below.
        if (arg == "--kills" && hasValue && readCount(argv[i + 1], 1, 10000000, kills)) {
            ++i;
        } else if (arg == "--minutes" && hasValue && readCount(argv[i + 1], 1, 10000, minutes)) {
            ++i;
        } else if (arg == "--folder" && hasValue) {
            folder = argv[++i];
        } else {
            std::cerr << "usage: crash_bench [--kills N] [--minutes M] [--folder DIR]\n";
            return 2;
        }
    }
    fs::path temporary;
    if (folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "quorvane-crash-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, hence the writable string.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::cerr << "crash_bench: cannot make a temp folder\n";
            return 2;
        }
        // Set only for a folder made here, so the cleanup after the run leaves one given with
        // --folder alone.
        temporary = pattern;
        folder = temporary / "store";
    }

    quorvane::reliability::CrashOptions options;
    options.folder = folder;
    options.kills = static_cast<int>(kills);
    options.timeLimit = std::chrono::minutes(minutes);
    options.seed = std::random_device{}();
    const auto started = std::chrono::steady_clock::now();
    const quorvane::reliability::CrashRun run = quorvane::reliability::runCrashTrial(options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!temporary.empty()) {
        // With an error_code, a failed removal does not throw, and the results are still printed.
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
    }

    std::cout << quorvane::reliability::summary(run) << "\n"
              << "  flushes reported " << run.flushes << ", kills before a writer's first flush "
              << run.beforeFirstFlush << ", kills that found a flush not yet reported "
              << run.unreportedFlush << "\n"
              << "  " << seconds << " s, seed " << options.seed << "\n";
    for (const std::string& failure : run.failures) std::cout << "  " << failure << "\n";
    // The kills must match exactly: 999 of 1000 gives 1 even with nothing lost. Status 2 is kept
    // for bad arguments or no temp folder.
    return run.lost == 0 && run.kills == options.kills ? 0 : 1;
}
