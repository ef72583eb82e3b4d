#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane::headless {

// One command of a headless script.
struct ScriptLine {
    int number = 0;                 // 1-based line in the script
    std::string command;            // "tap", "expect shown", "pref", ...
    std::vector<std::string> args;  // the words after the command
    std::string rest;               // for "expect text": everything after the object
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses one line; comments (from '#') and blank lines give an empty command.
std::variant<ScriptLine, ScriptError> parseScriptLine(std::string_view text, int number);
// Parses a whole script, stopping at the first error.
std::variant<std::vector<ScriptLine>, ScriptError> parseScript(std::string_view text);

// "\n" in a script's text stands for a line break, "\\" for a backslash.
std::string unescapeText(std::string_view text);

}  // namespace quorvane::headless
