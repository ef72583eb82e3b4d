#pragma once

#include "backends/headless/script.h"
#include "engine/engine.h"
#include "engine/file_store.h"
#include "engine/system_language_env.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvane::headless {

// Exit status of a run: every expect held, an expect failed, or the script
// or the content is at fault.
enum class Outcome { Passed = 0, Failed = 1, Broken = 2 };

// Runs script commands against an engine in virtual time.
class Runner {
public:
    Runner(engine::Engine& engine, engine::FileStore& store, engine::EnvLanguage& language, int fps,
           std::ostream& out, std::ostream& err);

    // Runs one command. A failed expect is counted and printed; a script or
    // content error ends the run.
    Outcome execute(const ScriptLine& line);

    // Runs a whole script; stops at the first script or content error.
    Outcome run(const std::vector<ScriptLine>& lines);

    // Reads commands one at a time (a person at a terminal): failures and
    // errors are printed and the session goes on.
    void interact(std::istream& in, bool prompt);

    // A problem the engine met while running a command (a content fault).
    void engineProblem(const std::string& message) { problems_.push_back(message); }

    int failures() const { return failures_; }
    bool quitRequested() const { return quit_; }

private:
    Outcome fail(const ScriptLine& line, const std::string& found);
    Outcome broken(const ScriptLine& line, const std::string& message);
    Outcome expectation(const ScriptLine& line);
    std::string state() const;
    std::string look() const;
    engine::SceneNode* object(const ScriptLine& line, const std::string& name);
    std::string describeLine(const ScriptLine& line) const;

    engine::Engine& engine_;
    engine::FileStore& store_;
    engine::EnvLanguage& language_;
    int fps_;
    std::int64_t frames_ = 0;  // frames run so far; time is frames_ / fps_
    std::ostream& out_;
    std::ostream& err_;
    std::vector<std::string> problems_;
    int failures_ = 0;
    bool quit_ = false;
    bool unknownObject_ = false;
};

}  // namespace quorvane::headless
