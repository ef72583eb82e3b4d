// quorvane-headless: runs the game without a window, driven by a script or a
// person at a terminal, in virtual time.

#include "backends/controllers.h"
#include "backends/headless/runner.h"
#include "backends/headless/script.h"
#include "engine/engine.h"
#include "engine/file_store.h"
#include "engine/system_language_env.h"
#include "engine/sound/wav_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#ifndef QUORVANE_CONTENT_DIR
#error "QUORVANE_CONTENT_DIR must name the content folder"
#endif

namespace {

namespace fs = std::filesystem;
using quorvane::headless::Outcome;

constexpr const char* kUsage =
    "usage: quorvane-headless [--store DIR] [--lang ja|ko|en] [--scene NAME] [--fps N]\n"
    "                         [--audio-out FILE.wav]\n"
    "                         [--trace FILE] [--trace-params] [--content DIR] [--size WxH] [SCRIPT]\n"
    "Runs SCRIPT (or standard input) against the game in virtual time. Without --store the run\n"
    "uses a fresh empty store that is removed at exit. --size is the screen that snapshots and\n"
    "screenshots draw (default 1080x1920). Exits 0 when every expect held, 1 when one failed or\n"
    "a save of the progress failed, 2 when the script or the content is broken.\n";

// An empty store means a temporary folder, and an empty script means standard input.
struct Options {
    std::optional<fs::path> store;
    std::optional<quorvane::Language> language;
    std::string scene = "QuorvaneTitleScene";
    int fps = 60;
    std::optional<fs::path> trace;
    bool traceParameters = false;
    fs::path content = QUORVANE_CONTENT_DIR;
    std::optional<fs::path> script;
    std::optional<fs::path> audioOut;  // the run's sound, rendered in virtual time
    int width = 1080, height = 1920;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value of the current option. It moves i only when there
        // is one, and prints the message itself, so callers just return.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::cerr << "quorvane-headless: " << arg << " needs a value\n";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--store" || arg == "--lang" || arg == "--scene" || arg == "--fps" || arg == "--trace" ||
            arg == "--content" || arg == "--size") {
            const auto given = value();
            if (!given) return std::nullopt;
            if (arg == "--store") options.store = *given;
            if (arg == "--scene") options.scene = *given;
            if (arg == "--trace") options.trace = *given;
            if (arg == "--content") options.content = *given;
            if (arg == "--lang") {
                options.language = quorvane::engine::parseLanguageCode(*given);
                if (!options.language) {
                    std::cerr << "quorvane-headless: --lang takes ja, ko or en\n";
                    return std::nullopt;
                }
            }
            if (arg == "--size") {
                int width = 0, height = 0;
                char end = 0;
                // The size goes through locals and is stored only once it has passed. The trailing
                // %c refuses leftovers: "1080x1920" converts two items, "1080x1920p" three.
                if (std::sscanf(given->c_str(), "%dx%d%c", &width, &height, &end) != 2 || width < 16 ||
                    height < 16 || width > 8192 || height > 8192) {
                    std::cerr << "quorvane-headless: --size takes WIDTHxHEIGHT, each from 16 to 8192\n";
                    return std::nullopt;
                }
                options.width = width;
                options.height = height;
            }
            if (arg == "--fps") {
                char* end = nullptr;
                const long fps = std::strtol(given->c_str(), &end, 10);
                // "60fps" stops at the f and is refused. An empty value reads as 0 and falls to
                // the lower bound; a number too big for a long comes back as the largest long and
                // falls to the upper one.
                if (*end != '\0' || fps < 1 || fps > 1000) {
                    std::cerr << "quorvane-headless: --fps takes a whole number from 1 to 1000\n";
                    return std::nullopt;
                }
                options.fps = static_cast<int>(fps);
            }
        } else if (arg == "--audio-out") {
            const auto given = value();
            if (!given) return std::nullopt;
            options.audioOut = *given;
        } else if (arg == "--trace-params") {
            // Takes no value, and has an effect only together with --trace.
            options.traceParameters = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::cerr << "quorvane-headless: unknown option " << arg << "\n" << kUsage;
            return std::nullopt;
        } else if (options.script) {
            // Reached by any further plain argument once a script is set, a lone dash included.
            std::cerr << "quorvane-headless: only one script can be given\n";
            // A lone dash leaves script empty, which run() takes as standard input.
            return std::nullopt;
        } else if (arg != "-") {
            options.script = arg;
        }
    }
    return options;
}

// A fresh store folder that is removed when the run ends.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-store-XXXXXX").string();
        // mkdtemp writes the final name over the X's in the string itself, hence the local,
        // writable copy. If it fails, path_ stays empty, and run() checks for that.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryFolder() {
        // The error code form does not throw, which a destructor must not do; a folder that cannot
        // be removed is left behind.
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Plays one script or one session and returns the exit status. A script file is read and parsed
// before anything else is set up, so a mistake in it leaves no store folder or trace file.
// audioOut may be null and must outlive the call.
int run(const Options& options, quorvane::engine::sound::WavWriter* audioOut) {
    std::vector<quorvane::headless::ScriptLine> lines;
    const bool fromFile = options.script.has_value();
    if (fromFile) {
        std::ifstream in(*options.script, std::ios::binary);
        if (!in) {
            std::cerr << "quorvane-headless: cannot read script " << options.script->string() << "\n";
            return static_cast<int>(Outcome::Broken);
        }
        std::ostringstream text;
        text << in.rdbuf();
        auto parsed = quorvane::headless::parseScript(text.str());
        if (auto* error = std::get_if<quorvane::headless::ScriptError>(&parsed)) {
            std::cerr << options.script->string() << ": line " << error->line << ": " << error->message << "\n";
            return static_cast<int>(Outcome::Broken);
        }
        lines = std::move(std::get<std::vector<quorvane::headless::ScriptLine>>(parsed));
    }

    // Declared before the store and the engine, so the folder is removed only after both are gone.
    std::optional<TemporaryFolder> temporary;
    fs::path storeFolder;
    if (options.store) {
        storeFolder = *options.store;
    } else {
        // Built in place: the destructor of a copy would remove the folder while the run still
        // uses it.
        temporary.emplace();
        if (temporary->path().empty()) {
            std::cerr << "quorvane-headless: cannot make a temporary store folder\n";
            return static_cast<int>(Outcome::Broken);
        }
        storeFolder = temporary->path();
    }

    quorvane::engine::FileStore store(storeFolder, quorvane::engine::reportToStderr);
    quorvane::engine::EnvLanguage language;
    language.setOverride(options.language);
    quorvane::engine::ControllerRegistry registry;
    quorvane::registerControllers(registry);
    quorvane::engine::Host host;

    quorvane::engine::Tracer tracer;
    std::ofstream traceFile;
    if (options.trace) {
        traceFile.open(*options.trace, std::ios::trunc);
        if (!traceFile) {
            std::cerr << "quorvane-headless: cannot write trace " << options.trace->string() << "\n";
            return static_cast<int>(Outcome::Broken);
        }
        // The sink holds traceFile by reference. The file is declared before the engine, so it is
        // still there for whatever the engine traces until its end.
        tracer.setSink([&traceFile](const std::string& line) { traceFile << line << '\n'; });
        tracer.setTraceParameters(options.traceParameters);
    }

    // The runner needs the engine, and the engine's problem callback needs the runner. This
    // pointer breaks the circle: while it is null, problems gather in startProblems, and
    // afterwards they go to the runner.
    quorvane::headless::Runner* runner = nullptr;
    std::vector<std::string> startProblems;
    quorvane::engine::Engine engine({options.content, storeFolder, store, language, registry, host, tracer,
                                     [&](const std::string& message) {
                                         quorvane::engine::reportToStderr(message);
                                         if (runner) runner->engineProblem(message);
                                         else startProblems.push_back(message);
                                     }});
    quorvane::headless::Runner scriptRunner(engine, store, language, options.fps, std::cout, std::cerr);
    // The capture and the screen size are set before the scene loads, so the scene starts with
    // both in place.
    if (audioOut) engine.sound().captureTo(*audioOut, engine.now());
    engine.setSurface(options.width, options.height, false);

    if (auto error = engine.loadScene(options.scene)) {
        std::cerr << "quorvane-headless: " << error->message << "\n";
        return static_cast<int>(Outcome::Broken);
    }
    // A problem reported during start-up ends the run even when loadScene itself returned no
    // error. The callback has already printed it.
    if (!startProblems.empty()) return static_cast<int>(Outcome::Broken);
    // From here on, problems count against the script being run.
    runner = &scriptRunner;

    // A run in which progress could not be kept ends in failure, whatever
    // else it proved.
    const auto finish = [&](Outcome outcome) {
        int status = static_cast<int>(outcome);
        if (engine.failedSaves() > 0) {
            std::cerr << "quorvane-headless: " << engine.failedSaves()
                      << " save(s) of the progress failed in this run\n";
            // Only a success is turned into a failure: a passed run with two failed saves exits
            // with 1, while a broken one keeps its 2.
            if (status == 0) status = static_cast<int>(Outcome::Failed);
        }
        return status;
    };
    if (fromFile) return finish(scriptRunner.run(lines));
    const bool terminal = isatty(STDIN_FILENO) != 0;
    // A person at a terminal is served as they type. Piped input is read to its end and parsed
    // first, so a mistake on its last line stops the run before the first command.
    if (terminal) {
        scriptRunner.interact(std::cin, true);
        // A session has no verdict of its own, so only a failed save can make it end in failure.
        return finish(Outcome::Passed);
    }
    std::ostringstream text;
    text << std::cin.rdbuf();
    auto parsed = quorvane::headless::parseScript(text.str());
    if (auto* error = std::get_if<quorvane::headless::ScriptError>(&parsed)) {
        std::cerr << "standard input: line " << error->line << ": " << error->message << "\n";
        return static_cast<int>(Outcome::Broken);
    }
    return finish(scriptRunner.run(std::get<std::vector<quorvane::headless::ScriptLine>>(parsed)));
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) return static_cast<int>(Outcome::Broken);
    // Each frame renders its time's worth of sound; the file is completed at exit.
    quorvane::engine::sound::WavWriter audioOut;
    // Opened before the run, so a path that cannot be written ends the program before the game
    // starts.
    if (options->audioOut) {
        if (auto error = audioOut.open(*options->audioOut)) {
            std::cerr << "quorvane-headless: " << *error << "\n";
            return static_cast<int>(Outcome::Broken);
        }
    }
    // The engine lives inside run() and is gone when it returns, so nothing is still adding sound
    // when the file is closed below.
    const int status = run(*options, options->audioOut ? &audioOut : nullptr);
    if (auto error = audioOut.close()) {
        std::cerr << "quorvane-headless: " << *error << "\n";
        // An incomplete sound file overrides the status of the run, even a passed one.
        return static_cast<int>(Outcome::Broken);
    }
    return status;
}
