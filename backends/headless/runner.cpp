/*
 * Plays script lines against an engine and judges the result of each. Control passes through
 * execute, which carries out the actions itself and leaves the other commands to expectation; both
 * answer with an Outcome. While a command runs, engine problems and unknown object names gather in
 * members that execute resets at its start and turns into Broken at its end. Frames are run only
 * by wait, on a frame count that goes on from one wait to the next. The commands tap, call, wait
 * and load empty the sound log first, so a sound expectation sees what was posted since the last
 * of them.
 */
#include "backends/headless/runner.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <istream>
#include <ostream>
#include <sstream>

namespace quorvane::headless {
namespace {

using Json = nlohmann::ordered_json;

// Collects a controller's state as JSON: group -> name -> value.
class JsonState final : public StateVisitor {
public:
    // Keeps only a reference: the Json has to outlive the visitor.
    explicit JsonState(Json& root) : root_(root) {}
    // Here and in the methods below, operator[] creates a missing group, and a name reported twice
    // keeps its last value.
    void integer(std::string_view group, std::string_view name, long long value) override {
        root_[std::string(group)][std::string(name)] = value;
    }
    void integers(std::string_view group, std::string_view name, std::span<const int> values) override {
        // Copied into a vector, since a span owns nothing and the state is read after the visit.
        root_[std::string(group)][std::string(name)] = std::vector<int>(values.begin(), values.end());
    }
    void number(std::string_view group, std::string_view name, double value) override {
        root_[std::string(group)][std::string(name)] = value;
    }
    void text(std::string_view group, std::string_view name, std::string_view value) override {
        root_[std::string(group)][std::string(name)] = std::string(value);
    }

private:
    Json& root_;
};

// Finds one value of the state of the scene's controllers.
std::optional<Json> stateValue(const engine::Engine& engine, std::string_view group, std::string_view name) {
    // Controllers are asked in index order and the first that reports both the group and the name
    // wins. One that has the group without the name is passed over.
    for (std::size_t i = 0; i < engine.controllerCount(); ++i) {
        Json state = Json::object();
        JsonState visitor(state);
        engine.controller(i).describeState(visitor);
        const std::string groupName(group), valueName(name);
        // Both contains checks come first because operator[] would insert a null for a missing key
        // instead of reporting it.
        if (state.contains(groupName) && state[groupName].contains(valueName)) return state[groupName][valueName];
    }
    return std::nullopt;
}

// Reads the whole text as a 32-bit integer, or gives nullopt. It parses into a wider type first,
// so 3000000000 is read and then refused by the range check; empty or non-numeric text makes stoll
// throw, which ends the same way.
std::optional<std::int32_t> parseInt(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        // stoll stops at the first character it cannot use: "12x" gives used 2 of 3 and is
        // refused.
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<std::int32_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A script's longest wait: an hour of game, far beyond any scene's timers,
// and few enough frames to run in seconds.
constexpr double kMaxWaitSeconds = 3600;

std::optional<double> parseNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        // stod accepts "inf" and "nan" as numbers, hence the finite check besides the one for
        // leftover characters.
        if (used != text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Dumped as a JSON string, so a line break inside the text shows as \n and the message stays on
// one line.
std::string quoted(const std::string& text) { return Json(text).dump(); }

// Kept by hand: a new command needs a line here, a shape in kCommands of script.cpp and a branch
// in execute or expectation.
constexpr const char* kHelp =
    "commands: tap OBJECT | call HANDLER | wait SECONDS | load SCENE | lang ja|ko|en |\n"
    "  pref KEY VALUE|absent | look | dump | snapshot FILE.png | quit |\n"
    "  expect shown|hidden|blocked OBJECT | expect text OBJECT TEXT | expect pref KEY VALUE|absent |\n"
    "  expect flag FIELD VALUE | expect held STEM|none | expect scene NAME |\n"
    "  expect sound EVENT | expect nosound | expect mix PARAMETER VALUE\n";

}  // namespace

// Everything but fps is held by reference and must outlive the runner. fps has to be positive,
// since wait divides by it.
Runner::Runner(engine::Engine& engine, engine::FileStore& store, engine::EnvLanguage& language, int fps,
               std::ostream& out, std::ostream& err)
    : engine_(engine), store_(store), language_(language), fps_(fps), out_(out), err_(err) {}

// Rebuilt from the parsed words, so runs of blanks between them come out as one and a trailing
// comment is gone.
std::string Runner::describeLine(const ScriptLine& line) const {
    std::string text = line.command;
    for (const std::string& arg : line.args) text += " " + arg;
    if (!line.rest.empty()) text += " " + line.rest;
    return text;
}

// Only this raises the count that failures() returns; the script goes on afterwards.
Outcome Runner::fail(const ScriptLine& line, const std::string& found) {
    ++failures_;
    err_ << "line " << line.number << ": " << describeLine(line) << ": failed: " << found << "\n";
    return Outcome::Failed;
}

// Prints without counting: a broken line is not a failed expectation.
Outcome Runner::broken(const ScriptLine& line, const std::string& message) {
    err_ << "line " << line.number << ": " << message << "\n";
    return Outcome::Broken;
}

// On null the message is already printed and unknownObject_ is set, so callers just return Broken
// without another message.
engine::SceneNode* Runner::object(const ScriptLine& line, const std::string& name) {
    engine::Scene* scene = engine_.scene();
    engine::SceneNode* node = scene ? scene->find(name) : nullptr;
    if (!node) {
        unknownObject_ = true;
        broken(line, "unknown object " + name + (scene ? " in scene " + scene->name() : " (no scene)"));
    }
    return node;
}

Outcome Runner::run(const std::vector<ScriptLine>& lines) {
    Outcome outcome = Outcome::Passed;
    for (const ScriptLine& line : lines) {
        const Outcome result = execute(line);
        // Broken ends the run and outranks an earlier Failed. A Failed is remembered, so later
        // lines that pass do not hide it.
        if (result == Outcome::Broken) return Outcome::Broken;
        if (result == Outcome::Failed) outcome = Outcome::Failed;
        // Checked after the line has run, so quit ends the script with the outcome reached so far.
        if (quit_) break;
    }
    return outcome;
}

void Runner::interact(std::istream& in, bool prompt) {
    std::string text;
    int number = 0;
    if (prompt) out_ << "QuorvaneRoom, headless. Type help for the commands, look to see the screen.\n";
    while (!quit_) {
        if (prompt) out_ << "quorvane> " << std::flush;
        if (!std::getline(in, text)) break;
        // The number rises for each line read, blank ones and errors included, so messages match
        // what was typed.
        auto parsed = parseScriptLine(text, ++number);
        if (auto* error = std::get_if<ScriptError>(&parsed)) {
            err_ << "line " << error->line << ": " << error->message << "\n";
            continue;
        }
        const auto& line = std::get<ScriptLine>(parsed);
        if (line.command.empty()) continue;
        // The rfind from position 0 is a prefix test. Only expectations are answered with ok; the
        // other commands show their own output or stay silent.
        if (execute(line) == Outcome::Passed && prompt && line.command.rfind("expect", 0) == 0)
            out_ << "ok\n";
    }
}

Outcome Runner::execute(const ScriptLine& line) {
    // Reset for each command, so a problem reported before this point is not charged to this line.
    problems_.clear();
    unknownObject_ = false;
    const std::string& command = line.command;
    // The index is not checked here: parseScriptLine has already held the word count against
    // kCommands. A ScriptLine built in another way must have the same counts.
    const auto arg = [&](std::size_t i) -> const std::string& { return line.args[i]; };
    Outcome outcome = Outcome::Passed;

    if (command == "tap") {
        engine::SceneNode* node = object(line, arg(0));
        if (!node) return Outcome::Broken;
        // Emptied before the tap, so a following expect sound hears what this tap caused and
        // nothing older.
        engine_.clearSoundLog();
        if (!node->visibleInHierarchy()) {
            outcome = fail(line, arg(0) + " is hidden");
        } else if (!node->isButton()) {
            outcome = fail(line, arg(0) + " is not a button");
        } else {
            // Touches the centre of the object rather than calling its handler, so a cover or a
            // button above it gets the touch as it would from a finger. The branches below fail
            // the line unless the button reached has the name asked for.
            const engine::TapResult result = engine_.tap(node->worldRect().centre);
            using Kind = engine::HitResult::Kind;
            if (result.hit.kind == Kind::Swallowed) {
                outcome = fail(line, "the touch was swallowed by " + result.button);
            } else if (result.hit.kind == Kind::Nothing) {
                outcome = fail(line, "the touch reached no button (" + arg(0) + " has no area or lies off the screen)");
            } else if (result.button != arg(0)) {
                outcome = fail(line, "the touch reached " + result.button + " (" + result.handler +
                                         "), which lies above " + arg(0));
            }
        }
    } else if (command == "call") {
        // Runs the handler by name, without the visibility and hit checks of tap.
        engine_.clearSoundLog();
        if (!engine_.callHandler(arg(0)))
            return broken(line, "unknown handler " + arg(0) +
                                    (engine_.scene() ? " in scene " + engine_.scene()->name() : " (no scene)"));
    } else if (command == "wait") {
        const auto seconds = parseNumber(arg(0));
        // A wait of 0 is allowed: it runs no frame but still empties the sound log.
        if (!seconds || !(*seconds >= 0 && *seconds <= kMaxWaitSeconds))
            return broken(line, "wait needs a number of seconds from 0 to " + std::to_string(int(kMaxWaitSeconds)) +
                                    ", got " + arg(0));
        engine_.clearSoundLog();
        // Rounded to the nearest frame: at 60 fps, 0.01 s is 0.6 frames and runs one, while 0.008
        // s is 0.48 and runs none.
        const auto frames = static_cast<std::int64_t>(std::llround(*seconds * fps_));
        // Stops after the first frame that reports a problem, so one fault is not repeated for the
        // rest of the wait.
        for (std::int64_t i = 0; i < frames && problems_.empty(); ++i) {
            // Frame times are whole frames from the start, so 300 frames at
            // 60 fps land on 5 s exactly.
            const engine::Micros before = std::llround(static_cast<double>(frames_) * 1e6 / fps_);
            ++frames_;
            // The step is the difference of two rounded positions, so rounding never adds up. At
            // 60 fps the first three frames end at 16667, 33333 and 50000 microseconds, which
            // makes steps of 16667, 16666 and 16667.
            const engine::Micros after = std::llround(static_cast<double>(frames_) * 1e6 / fps_);
            engine_.frame(engine::microsToSeconds(after - before));
        }
    } else if (command == "load") {
        engine_.clearSoundLog();
        if (auto error = engine_.loadScene(arg(0))) return broken(line, error->message);
    } else if (command == "lang") {
        const auto language = engine::parseLanguageCode(arg(0));
        if (!language) return broken(line, "lang takes ja, ko or en, got " + arg(0));
        // Only sets the override; no scene is loaded again here.
        language_.setOverride(language);
    } else if (command == "pref") {
        if (arg(1) == "absent") {
            store_.deleteKey(arg(0));
        } else {
            const auto value = parseInt(arg(1));
            if (!value) return broken(line, "pref takes an integer or absent, got " + arg(1));
            // The value and the key are both checked before the store is touched, so a bad line
            // changes nothing.
            if (!engine::isValidStoreKey(arg(0))) return broken(line, "not a valid store key: " + arg(0));
            store_.setInt(arg(0), *value);
        }
        // Flushed at once, because expect pref reads the folder and not the store in memory.
        if (!store_.flush()) return broken(line, "the store could not be written");
    } else if (command == "dump") {
        out_ << state() << "\n";
    } else if (command == "look") {
        out_ << look();
    } else if (command == "help") {
        out_ << kHelp;
    } else if (command == "quit") {
        // Only raises the flag; run and interact look at it once this command has returned.
        quit_ = true;
    } else if (command == "snapshot") {
        // The screen as a player would see it now, through the same renderer
        // as a window; a relative name is relative to the current folder.
        if (!engine_.scene()) return broken(line, "snapshot: there is no scene to draw");
        std::error_code error;
        // symlink_status does not follow links, so a link is refused below even when it points to
        // a regular file. With the error code it does not throw; a status that could not be read
        // counts as not existing, and writeSnapshot then decides.
        const auto status = std::filesystem::symlink_status(arg(0), error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            return broken(line, "snapshot: " + arg(0) + " is there and is not a regular file; not replaced");
        if (!engine_.writeSnapshot(arg(0))) return broken(line, "snapshot: could not write " + arg(0));
    } else {
        outcome = expectation(line);
    }

    // The message was printed by object, so only the outcome is left to give.
    if (unknownObject_) return Outcome::Broken;
    // A problem met by the engine turns even a passed or failed command into Broken, and each
    // problem gets its own line.
    if (!problems_.empty()) {
        for (const std::string& problem : problems_) err_ << "line " << line.number << ": " << problem << "\n";
        return Outcome::Broken;
    }
    return outcome;
}

// Checks without emptying the sound log, so several expectations can follow one action. A game
// state that differs gives Failed; a value that cannot be parsed, or a name the scene does not
// know, gives Broken.
Outcome Runner::expectation(const ScriptLine& line) {
    const std::string& command = line.command;
    const auto arg = [&](std::size_t i) -> const std::string& { return line.args[i]; };

    if (command == "expect shown" || command == "expect hidden") {
        engine::SceneNode* node = object(line, arg(0));
        if (!node) return Outcome::Broken;
        const bool wantShown = command == "expect shown";
        if (node->isShown() != wantShown) return fail(line, arg(0) + (node->isShown() ? " is shown" : " is hidden"));
        return Outcome::Passed;
    }
    if (command == "expect blocked") {
        engine::SceneNode* node = object(line, arg(0));
        if (!node) return Outcome::Broken;
        // A hit test alone, so no handler runs, unlike tap. Only a swallowed touch passes: another
        // button lying above the object is a failure here.
        const engine::HitResult hit = engine_.scene()->hitTest(node->worldRect().centre);
        if (hit.kind == engine::HitResult::Kind::Swallowed) return Outcome::Passed;
        if (hit.kind == engine::HitResult::Kind::Nothing) return fail(line, "a touch there reaches nothing");
        return fail(line, "a touch there reaches button " +
                              std::string(engine_.scene()->nodes()[static_cast<std::size_t>(hit.node)]->name()));
    }
    if (command == "expect text") {
        engine::SceneNode* node = object(line, arg(0));
        if (!node) return Outcome::Broken;
        // With no words after the object, rest is empty and the line expects an empty text.
        const std::string want = unescapeText(line.rest);
        if (node->text() != want) return fail(line, "the text is " + quoted(node->text()));
        return Outcome::Passed;
    }
    if (command == "expect pref") {
        // Read back from the folder, so only what was flushed counts.
        const engine::StoreValues stored = engine::FileStore::read(store_.folder(), {});
        const auto found = stored.find(arg(0));
        const bool present = found != stored.end();
        // Handled before parseInt, which would refuse the word as no integer.
        if (arg(1) == "absent") {
            if (present) return fail(line, arg(0) + " is " + std::to_string(found->second));
            return Outcome::Passed;
        }
        const auto want = parseInt(arg(1));
        if (!want) return broken(line, "expect pref takes an integer or absent, got " + arg(1));
        if (!present) return fail(line, arg(0) + " is absent");
        if (found->second != *want) return fail(line, arg(0) + " is " + std::to_string(found->second));
        return Outcome::Passed;
    }
    if (command == "expect flag") {
        const auto value = stateValue(engine_, "flags", arg(0));
        // A flag that no controller reports is an error of the script, not a failed expectation.
        if (!value) return broken(line, "unknown flag " + arg(0));
        const auto want = parseInt(arg(1));
        if (!want) return broken(line, "expect flag takes an integer, got " + arg(1));
        if (*value != *want) return fail(line, arg(0) + " is " + value->dump());
        return Outcome::Passed;
    }
    if (command == "expect held") {
        const auto value = stateValue(engine_, "held", "item");
        if (!value) return broken(line, "this scene holds no items");
        // The controller must report the item through text, as get throws on a value that is not a
        // string. "none" gets no special treatment: it is compared like any other item.
        if (value->get<std::string>() != arg(0)) return fail(line, "held is " + value->get<std::string>());
        return Outcome::Passed;
    }
    if (command == "expect scene") {
        // Without a scene the name to expect is "(none)".
        const std::string current = engine_.scene() ? engine_.scene()->name() : "(none)";
        if (current != arg(0)) return fail(line, "the scene is " + current);
        return Outcome::Passed;
    }
    if (command == "expect sound" || command == "expect nosound") {
        const auto& log = engine_.soundLog();
        std::string heard;
        for (const std::string& event : log) heard += (heard.empty() ? "" : ", ") + event;
        if (command == "expect nosound") {
            if (!log.empty()) return fail(line, "heard " + heard);
            return Outcome::Passed;
        }
        // One match anywhere in the log is enough; order, repeats and other events do not matter.
        if (std::find(log.begin(), log.end(), arg(0)) == log.end())
            return fail(line, log.empty() ? std::string("nothing was posted") : "heard only " + heard);
        return Outcome::Passed;
    }
    if (command == "expect mix") {
        const auto want = parseNumber(arg(1));
        if (!want) return broken(line, "expect mix takes a number, got " + arg(1));
        const auto value = engine_.parameter(arg(0));
        if (!value) return fail(line, arg(0) + " was never sent");
        // The tolerance absorbs the float's rounding: expecting 0.5 passes at 0.505 and fails at
        // 0.52.
        if (std::abs(static_cast<double>(*value) - *want) > 0.01) return fail(line, arg(0) + " is " + std::to_string(*value));
        return Outcome::Passed;
    }
    // Reached by a command that has a shape in kCommands but no branch here or in execute.
    return broken(line, "unknown command \"" + command + "\"");
}

// One line of JSON, its keys in the order they are set below because Json is the ordered kind.
// Without a scene the name is empty and the visible list stays an empty array.
std::string Runner::state() const {
    Json root;
    const engine::Scene* scene = engine_.scene();
    root["scene"] = scene ? scene->name() : "";
    root["time"] = engine::microsToSeconds(engine_.now());
    Json visible = Json::array();
    if (scene)
        for (const auto& node : scene->nodes())
            if (node->visibleInHierarchy()) visible.push_back(std::string(node->name()));
    root["visible"] = visible;
    Json controllers = Json::object();
    for (std::size_t i = 0; i < engine_.controllerCount(); ++i) {
        // Starts as an object, so a controller that reports nothing shows as {} and not as null.
        Json state = Json::object();
        JsonState visitor(state);
        engine_.controller(i).describeState(visitor);
        controllers[engine_.controllerClass(i)] = state;
    }
    root["controllers"] = controllers;
    Json pending = Json::array();
    // Each inner pair starts with a string, so the braces build one object per call rather than
    // nested arrays.
    for (const auto& call : engine_.scheduler().pending())
        pending.push_back({{"method", std::string(call.name)}, {"due", engine::microsToSeconds(call.due)}});
    root["pending"] = pending;
    return root.dump();
}

std::string Runner::look() const {
    const engine::Scene* scene = engine_.scene();
    if (!scene) return "(no scene)\n";
    std::ostringstream text;
    text << "scene " << scene->name() << "\n";
    for (const auto& node : scene->nodes()) {
        if (!node->visibleInHierarchy()) continue;
        const auto centre = node->worldRect().centre;
        // The centre alone decides: an object partly in view is left out when its centre is off
        // the canvas.
        if (!scene->onCanvas(centre)) continue;  // the other walls of the strip are not seen
        if (node->isButton()) {
            // Tested at the same point that tap touches, so the marks below foretell what a tap on
            // this button would meet.
            const auto hit = scene->hitTest(centre);
            text << "  button " << node->name();
            if (!node->text().empty()) text << "  \"" << node->text() << "\"";
            // What a finger at its centre would reach: a cover, another button
            // drawn above it, or the button itself.
            if (hit.kind == engine::HitResult::Kind::Swallowed)
                text << "  (covered)";
            else if (hit.kind == engine::HitResult::Kind::Button && hit.node != node->index())
                text << "  (under " << scene->nodes()[static_cast<std::size_t>(hit.node)]->name() << ")";
            text << "\n";
        } else if (!node->text().empty()) {
            // Objects that are no button and have no text are not listed at all.
            text << "  text " << node->name() << "  " << quoted(node->text()) << "\n";
        }
    }
    return text.str();
}

}  // namespace quorvane::headless
