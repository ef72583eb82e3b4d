#include "tests/reliability/crash_harness.h"

#include "engine/file_store.h"
#include "game/progress_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane::reliability {
namespace {

using engine::FileStore;
using engine::StoreValues;
using Clock = std::chrono::steady_clock;

// Every value of a round carries the round and the key's place, so a record
// mixed from two rounds, or with a value under the wrong key, shows.
constexpr std::int64_t kRoundStride = 128;
static_assert(kProgressKeys.size() < kRoundStride);
// A writer that outlives its kill by this many rounds has gone astray.
constexpr std::int64_t kMaxRoundsPerWriter = 100000;
constexpr std::size_t kMaxFailuresKept = 10;

std::int32_t valueOf(std::int64_t round, std::size_t index) {
    return static_cast<std::int32_t>(round * kRoundStride + static_cast<std::int64_t>(index));
}

// What the game's save does: every key of the record set, then one flush.
bool saveRound(FileStore& store, std::int64_t round) {
    for (std::size_t index = 0; index < kProgressKeys.size(); ++index) {
        store.setInt(kProgressKeys[index], valueOf(round, index));
    }
    return store.flush();
}

// The writer, in the child: load the store as the game does at start, then
// save round after round, telling the parent of each flush once it returned.
[[noreturn]] void writeRounds(const std::filesystem::path& folder, std::int64_t firstRound,
                              int reportFd, pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(2);
    FileStore store(folder, {});
    for (std::int64_t round = firstRound; round < firstRound + kMaxRoundsPerWriter; ++round) {
        if (!saveRound(store, round)) ::_exit(3);
        const char* bytes = reinterpret_cast<const char*>(&round);
        // Up to PIPE_BUF bytes reach a pipe whole or not at all.
        if (::write(reportFd, bytes, sizeof round) != static_cast<ssize_t>(sizeof round)) ::_exit(4);
    }
    ::_exit(5);
}

// Reads every report the dead writer left in the pipe; the latest round.
std::optional<std::int64_t> lastReported(int fd, std::int64_t& count) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t reports = bytes.size() / sizeof(std::int64_t);
    count += static_cast<std::int64_t>(reports);
    if (reports == 0) return std::nullopt;
    std::int64_t round = 0;
    std::memcpy(&round, bytes.data() + (reports - 1) * sizeof round, sizeof round);
    return round;
}

}  // namespace

StoreValues savedValues(std::int64_t round) {
    StoreValues values;
    for (std::size_t index = 0; index < kProgressKeys.size(); ++index) {
        values.emplace(kProgressKeys[index], valueOf(round, index));
    }
    return values;
}

std::optional<std::int64_t> savedRound(const StoreValues& values, std::string& why) {
    if (values.size() != kProgressKeys.size()) {
        why = "the store holds " + std::to_string(values.size()) + " keys, not " +
              std::to_string(kProgressKeys.size());
        return std::nullopt;
    }
    std::optional<std::int64_t> round;
    for (std::size_t index = 0; index < kProgressKeys.size(); ++index) {
        const auto found = values.find(kProgressKeys[index]);
        if (found == values.end()) {
            why = std::string(kProgressKeys[index]) + " is missing";
            return std::nullopt;
        }
        const std::int64_t value = found->second;
        if (!round) round = (value - static_cast<std::int64_t>(index)) / kRoundStride;
        if (value != valueOf(*round, index)) {
            why = std::string(kProgressKeys[index]) + " is " + std::to_string(value) +
                  ", not of round " + std::to_string(*round);
            return std::nullopt;
        }
    }
    return round;
}


CrashRun runCrashTrial(const CrashOptions& options) {
    CrashRun run;
    const auto fail = [&run](const std::string& what) {
        if (run.failures.size() < kMaxFailuresKept) run.failures.push_back(what);
    };

    std::error_code error;
    std::filesystem::create_directories(options.folder, error);
    // Round 0 is on disk before the first writer starts, so every kill has a
    // record to keep.
    std::int64_t stored = 0;
    {
        FileStore first(options.folder, [&](const std::string& message) { fail(message); });
        if (!first.values().empty() || !saveRound(first, stored)) {
            fail(options.folder.string() + ": not an empty folder the store can write to");
            return run;
        }
    }

    std::mt19937 random(options.seed);
    // Kill moments are drawn from a window that follows the writer's speed,
    // so kills fall before, between and inside flushes alike.
    double windowMicros = 2000;
    const pid_t parent = ::getpid();
    const Clock::time_point deadline = Clock::now() + options.timeLimit;

    while (run.kills < options.kills && Clock::now() < deadline) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            fail(std::string("cannot make a pipe: ") + std::strerror(errno));
            break;
        }
        const pid_t child = ::fork();
        if (child < 0) {
            fail(std::string("cannot fork: ") + std::strerror(errno));
            ::close(fds[0]);
            ::close(fds[1]);
            break;
        }
        if (child == 0) {
            ::close(fds[0]);
            writeRounds(options.folder, stored + 1, fds[1], parent);
        }
        ::close(fds[1]);
        std::uniform_real_distribution<double> delay(0, windowMicros);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay(random))));
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        std::int64_t reports = 0;
        const std::optional<std::int64_t> reported = lastReported(fds[0], reports);
        ::close(fds[0]);
        run.flushes += reports;
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
            fail("the writer ended before its kill, status " + std::to_string(status));
            break;
        }
        ++run.kills;
        if (!reported) ++run.beforeFirstFlush;
        windowMicros = reports == 0 ? windowMicros * 1.2 : reports > 6 ? windowMicros * 0.8 : windowMicros;
        windowMicros = std::clamp(windowMicros, 100.0, 1e6);

        // What the game would read at its next start.
        const std::int64_t last = reported.value_or(stored);
        const std::string where = "kill " + std::to_string(run.kills) + " (last reported round " +
                                  std::to_string(last) + "): ";
        std::vector<std::string> reportsOfLoad;
        const FileStore fresh(options.folder,
                              [&](const std::string& message) { reportsOfLoad.push_back(message); });
        std::string why;
        const std::optional<std::int64_t> round = savedRound(fresh.values(), why);
        // A record cut by the kill is reported, and the one before it read.
        const bool fellBack = std::any_of(reportsOfLoad.begin(), reportsOfLoad.end(), [](const std::string& m) {
            return m.find("using the whole record of") != std::string::npos;
        });
        if (!round) {
            ++run.lost;
            fail(where + why + (reportsOfLoad.empty() ? "" : "; the store reported: " + reportsOfLoad.front()));
        } else if (!reportsOfLoad.empty() && !fellBack) {
            ++run.lost;
            fail(where + "the store reported: " + reportsOfLoad.front());
        } else if (*round != last && *round != last + 1) {
            ++run.lost;
            fail(where + "the store holds round " + std::to_string(*round));
        } else if (fellBack && *round != last) {
            ++run.lost;
            fail(where + "fell back past the last reported round, to round " + std::to_string(*round));
        } else {
            ++run.intact;
            if (fellBack) ++run.previousGeneration;
            if (*round == last + 1) ++run.unreportedFlush;
        }
        // The next writer goes on from what is there, as the game would.
        if (round) stored = *round;
    }
    return run;
}

std::string summary(const CrashRun& run) {
    return "kills " + std::to_string(run.kills) + ", records intact " + std::to_string(run.intact) +
           ", previous-generation fallbacks " + std::to_string(run.previousGeneration) + ", records lost " +
           std::to_string(run.lost);
}

}  // namespace quorvane::reliability
