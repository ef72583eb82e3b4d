/*
 * Turns script text into ScriptLine records and refuses lines with an unknown command or a wrong
 * number of words. parseScript cuts the text at line breaks and passes each piece to
 * parseScriptLine, which looks the command up in one table of shapes. Because the counts are
 * checked here, whoever runs a line can index its words directly. The text of a command that takes
 * one is stored as written; unescapeText is a separate step for the reader of it.
 */
#include "backends/headless/script.h"

#include <array>

namespace quorvane::headless {
namespace {

// What the parser checks a command against. A two-word name holds both words with one blank
// between them.
struct CommandShape {
    std::string_view name;
    std::size_t minArgs;
    std::size_t maxArgs;
    // When set, the counts are not consulted: exactly one word is read before the text.
    bool takesRest;  // the words after the first argument are one text
};

// Every command of the script language, with the words it takes.
constexpr std::array kCommands = {
    CommandShape{"tap", 1, 1, false},         CommandShape{"call", 1, 1, false},
    CommandShape{"wait", 1, 1, false},        CommandShape{"load", 1, 1, false},
    CommandShape{"lang", 1, 1, false},        CommandShape{"pref", 2, 2, false},
    CommandShape{"dump", 0, 0, false},        CommandShape{"look", 0, 0, false},
    CommandShape{"snapshot", 1, 1, false},    CommandShape{"help", 0, 0, false},
    CommandShape{"quit", 0, 0, false},        CommandShape{"expect shown", 1, 1, false},
    CommandShape{"expect hidden", 1, 1, false}, CommandShape{"expect blocked", 1, 1, false},
    CommandShape{"expect text", 1, 1, true},  CommandShape{"expect pref", 2, 2, false},
    CommandShape{"expect flag", 2, 2, false}, CommandShape{"expect held", 1, 1, false},
    CommandShape{"expect scene", 1, 1, false}, CommandShape{"expect sound", 1, 1, false},
    CommandShape{"expect nosound", 0, 0, false}, CommandShape{"expect mix", 2, 2, false},
};

// The carriage return counts as a blank, so lines ending in CR LF parse like the others.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits off the next word; returns it and advances text past it.
std::string_view nextWord(std::string_view& text) {
    // From "  tap Door" it returns "tap" and leaves " Door": the blank after the word stays, which
    // the takesRest branch relies on. An empty word means nothing is left.
    std::size_t start = 0;
    while (start < text.size() && isSpace(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !isSpace(text[end])) ++end;
    const std::string_view word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

}  // namespace

std::variant<ScriptLine, ScriptError> parseScriptLine(std::string_view text, int number) {
    ScriptLine line;
    line.number = number;
    std::string_view rest = text;
    std::string_view first = nextWord(rest);
    if (first.empty() || first.front() == '#') return line;

    std::string command(first);
    // Joined with a single blank however many were typed, to match the names in kCommands.
    if (command == "expect") {
        const std::string_view second = nextWord(rest);
        if (second.empty()) return ScriptError{number, "\"expect\" needs what to expect"};
        command += " ";
        command += second;
    }
    const CommandShape* shape = nullptr;
    for (const CommandShape& candidate : kCommands)
        if (candidate.name == command) shape = &candidate;
    if (!shape) return ScriptError{number, "unknown command \"" + command + "\""};

    line.command = command;
    if (shape->takesRest) {
        line.args.emplace_back(nextWord(rest));
        if (line.args.back().empty()) return ScriptError{number, "\"" + command + "\" needs an object"};
        // One separating blank, then the text exactly as written (it may
        // itself begin or end with blanks, or contain '#').
        if (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        // For "expect text Sign  Hi # x" the rest is " Hi # x": one of the two blanks is gone and
        // the '#' is kept.
        line.rest = std::string(rest);
        return line;
    }
    while (true) {
        const std::string_view word = nextWord(rest);
        // A '#' starts a comment only at the start of a word, so "A#1" stays one argument.
        if (word.empty() || word.front() == '#') break;
        line.args.emplace_back(word);
    }
    if (line.args.size() < shape->minArgs || line.args.size() > shape->maxArgs) {
        return ScriptError{number, "\"" + command + "\" takes " + std::to_string(shape->minArgs) +
                                       (shape->minArgs == shape->maxArgs ? "" : " to " + std::to_string(shape->maxArgs)) +
                                       " argument(s), got " + std::to_string(line.args.size())};
    }
    return line;
}

std::variant<std::vector<ScriptLine>, ScriptError> parseScript(std::string_view text) {
    std::vector<ScriptLine> lines;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // The last line may have no line break. It needs its own case, since npos + 1 wraps to 0
        // and the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        auto parsed = parseScriptLine(raw, number);
        // The first error discards the lines parsed before it, so a script with a faulty line is
        // not run in part.
        if (auto* error = std::get_if<ScriptError>(&parsed)) return *error;
        auto& line = std::get<ScriptLine>(parsed);
        // Blank and comment lines are dropped but were counted, so the numbers still match the
        // script.
        if (!line.command.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::string unescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Any other backslash, such as one before t or at the very end, is kept as it stands.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            // Skips the second character of the pair, so two backslashes and an n give a backslash
            // and an n, not a line break.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace quorvane::headless
