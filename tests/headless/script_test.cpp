/*
 * Checks parseScript from both ends. A good script must come back as a list of ScriptLine, with
 * comments and blank lines dropped. A bad one must come back as a ScriptError instead, holding a
 * message and a line number. The texts are given inline, so no test touches a file.
 */
#include "backends/headless/script.h"

#include <gtest/gtest.h>

namespace quorvane::headless {
namespace {

TEST(ScriptTest, ParsesCommandsCommentsAndTexts) {
    const auto parsed = parseScript(
        "# a comment\n"
        "\n"
        "tap buttonStart   # trailing comment\n"
        "expect text TitleStartText Is it ok to delete saved data?\n"
        "expect text textHowToPlay ・one\\n\\n・two # not a comment\n"
        "pref P_Sun absent\n"
        "wait 2.5\r\n");
    ASSERT_TRUE(std::holds_alternative<std::vector<ScriptLine>>(parsed));
    const auto& lines = std::get<std::vector<ScriptLine>>(parsed);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].command, "tap");
    EXPECT_EQ(lines[0].args, std::vector<std::string>{"buttonStart"});
    EXPECT_EQ(lines[0].number, 3);
    EXPECT_EQ(lines[1].command, "expect text");
    EXPECT_EQ(lines[1].rest, "Is it ok to delete saved data?");
    // The script holds a backslash and an n, two characters each time, which become line breaks
    // only in unescapeText. The # stays, since the text of an expect is kept whole.
    EXPECT_EQ(unescapeText(lines[2].rest), "・one\n\n・two # not a comment");
    EXPECT_EQ(lines[3].args, (std::vector<std::string>{"P_Sun", "absent"}));
    // The last line ends in CR LF; a CR left on would make the argument differ from 2.5.
    EXPECT_EQ(lines[4].args, std::vector<std::string>{"2.5"});
}

TEST(ScriptTest, RejectsUnknownCommandsAndWrongArgumentCountsWithTheLine) {
    struct Case {
        const char* text;
        const char* messagePart;
    };
    const Case cases[] = {
        {"tap\n", "takes 1"},
        {"wait 1\njump imageX\n", "unknown command \"jump\""},
        {"expect\n", "needs what"},
        {"expect colour imageX red\n", "unknown command \"expect colour\""},
        {"pref P_Sun\n", "takes 2"},
        {"expect text\n", "needs an object"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseScript(std::string("# header\n") + c.text);
        ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed)) << c.text;
        const auto& error = std::get<ScriptError>(parsed);
        EXPECT_NE(error.message.find(c.messagePart), std::string::npos) << c.text << " gave " << error.message;
        EXPECT_GE(error.line, 2) << "the line number counts comments and blank lines";
    }
}

}  // namespace
}  // namespace quorvane::headless
