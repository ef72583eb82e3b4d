/*
 * Checks that the shipped bank knows the events the game uses, and that the bank parser accepts
 * good input and explains bad input. The event names come from two sources: a fixed list, and a
 * scan of the controllers' source text with regular expressions, so a name missing from either can
 * still be caught by the other. The parser tests start from one small valid bank held as JSON;
 * each case changes a copy in one place, turns it back into text and parses it again. parseBank
 * and loadBank return either a Bank or a BankError, and the tests check which one it is before
 * reading it.
 */
#include "tests/sound/sound_test_support.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

namespace quorvane::engine::sound {
namespace {

using testing::Mix;
using testing::peak;
using testing::shippedBank;
namespace fs = std::filesystem;

// Every sound event the game's design has a controller post, by the step of
// the story that posts it, including the steps whose code is still to come.
// The bank must answer each of them before its code arrives; the source scan
// below catches a name the code uses that this list does not hold.
constexpr const char* kDesignedEvents[] = {
    // taps, successes and scripted moments
    "Play_Click", "Play_Good", "Play_Door", "Play_Kati", "Play_KatiEf", "Play_Po", "Play_Balloon", "Play_Bird",
    "Play_Cutting", "Play_Drink", "Play_Hasami", "Play_Horse", "Play_HorseLove", "Play_KeyBreak",
    "Play_LastDoorOpen", "Play_Lobstar", "Play_Meal", "Play_Mixer", "Play_PotBreak", "Play_PotMove", "Play_Rat",
    "Play_Rope", "Play_WaterDobon",
    // the weather board's loops and the last door's
    "Play_Rain", "Stop_Rain", "Play_RainSmooth", "Stop_RainSmooth", "Play_Storm", "Stop_Storm", "Play_Wave",
    "Stop_Wave", "Play_LastDoor", "Stop_LastDoor",
    // the room's music, its states and the clear music
    "Play_QuorvaneBGM", "Stop_QuorvaneBGM", "Play_ClearBGM", "SetA", "SetB", "SetC",
    // leaving the game scene
    "All_Stop"};

// A name as written in the source, with its file's path relative to the source folder, so a
// failure can say where to look.
struct PostedName {
    std::string name;
    std::string where;
};

// Every event name the controllers' sources hold. Two patterns: the literal
// of a post("...") call, whatever it says, and any literal shaped like an
// event ("Play_...", "Stop_...", "Set" and one capital, "All_Stop"), since
// some events are posted from tables rather than from a post call.
std::vector<PostedName> scanControllerSources(std::size_t& filesScanned) {
    // Matches only a literal given as the first argument; a call that passes a variable is left to
    // the second pattern. The word boundary keeps out longer names that merely end in post.
    static const std::regex kPostCall(R"re(\bpost\s*\(\s*"([^"]*)")re");
    // The quotes are part of the pattern, so the whole literal must have the shape: "SetA"
    // matches, while "SetAB" and a bare "Play_" do not.
    static const std::regex kEventShape(R"re("((?:Play|Stop)_[A-Za-z0-9_]+|Set[A-Z]|All_Stop)")re");
    std::vector<PostedName> found;
    // Reset here, so the caller's starting value does not matter.
    filesScanned = 0;
    for (const char* folder : {"game", "title", "share"}) {
        const fs::path root = fs::path(QUORVANE_SOURCE_DIR) / folder;
        // A folder that does not exist is skipped without an error; the caller checks the file
        // count to notice a wrong source path.
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            ++filesScanned;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // Needs a name of its own: the regex iterators point into this string and must not
            // outlive it.
            const std::string source = text.str();
            // Both patterns run over the entire text, comments included. A literal in a post call
            // that also has the event shape is found twice, which only repeats the same lookup.
            for (const std::regex* pattern : {&kPostCall, &kEventShape})
                for (std::sregex_iterator it(source.begin(), source.end(), *pattern), end; it != end; ++it)
                    found.push_back({(*it)[1].str(), fs::relative(entry.path(), QUORVANE_SOURCE_DIR).string()});
        }
    }
    return found;
}

TEST(SoundEvents, EveryEventTheGamePostsIsInTheBank) {
    const Bank& bank = shippedBank();
    for (const char* event : kDesignedEvents)
        EXPECT_NE(bank.findEvent(event), nullptr) << "the game posts \"" << event << "\"; the bank has no entry";

    std::size_t files = 0;
    const auto posted = scanControllerSources(files);
    // With nothing scanned, the loop over the names would pass without checking anything.
    ASSERT_GT(files, 0u) << "the scan found no controller source under " << QUORVANE_SOURCE_DIR;
    // A known name must turn up among the results, which shows that the patterns still find
    // something and not just that files were opened.
    ASSERT_TRUE(std::any_of(posted.begin(), posted.end(), [](const auto& p) { return p.name == "SetA"; }))
        << "the scan missed the start-up's music events; the patterns no longer fit the code";
    for (const PostedName& name : posted)
        EXPECT_NE(bank.findEvent(name.name), nullptr)
            << name.where << " posts \"" << name.name << "\", which the bank lacks";
}

TEST(SoundEvents, UnknownEventIsReportedOnceAndIgnored) {
    Mix mix;
    mix.post("Play_Nothing");
    mix.post("Play_Nothing");
    mix.set("vol_Nothing", 10);
    mix.set("vol_Nothing", 20);
    // Two posts and two settings of unknown names leave two reports, one for each name, in the
    // order in which the names were first used.
    ASSERT_EQ(mix.reports.size(), 2u);
    EXPECT_NE(mix.reports[0].find("\"Play_Nothing\""), std::string::npos) << mix.reports[0];
    EXPECT_NE(mix.reports[0].find("test"), std::string::npos) << "the report names the object: " << mix.reports[0];
    EXPECT_NE(mix.reports[1].find("\"vol_Nothing\""), std::string::npos) << mix.reports[1];
    EXPECT_EQ(peak(mix.render(0.2)), 0.0f);
}

// A small valid bank that each case below breaks in one place.
nlohmann::json smallBank() {
    // The cases below lean on its details: rain is a loop whose voice holds a sustain, click is a
    // one-shot without an envelope, and the four tokens of the notes fill the score's four steps
    // exactly. A change here can turn a case's single fault into two, or into none.
    return nlohmann::json::parse(R"({
      "parameters": {"vol_SE": 100},
      "states": ["A", "B"],
      "buses": {"effects": {"parameters": ["vol_SE"]}},
      "sounds": {
        "click": {"bus": "effects", "voices": [{"osc": [{"wave": "sine", "freq": 1000}]}]},
        "rain": {"bus": "effects", "loop": true,
                 "voices": [{"osc": [{"wave": "noise"}], "envelope": {"sustain": 1}}]}
      },
      "scores": {"room": {"bus": "effects", "steps": 4, "layers": [
        {"name": "pad", "states": ["B"], "instrument": {"osc": [{"wave": "sine"}]}, "notes": "A3 _ C4 ."}]}},
      "events": {"Play_Click": {"play": "click"}, "Play_Rain": {"start": "rain"},
                 "Play_BGM": {"music": "room"}, "SetB": {"state": "B"}}
    })");
}

TEST(SoundBank, LoadErrorsNameTheFileAndTheEntry) {
    // The untouched bank has to load first; only then does a later error come from the one change
    // a case makes.
    ASSERT_TRUE(std::holds_alternative<Bank>(parseBank(smallBank().dump(), "bank.json")))
        << std::get<BankError>(parseBank(smallBank().dump(), "bank.json")).message;

    using Json = nlohmann::json;
    // One way to spoil the bank: a label for failure messages, the change to make, and the text
    // the error must contain.
    struct Case {
        const char* what;
        std::function<void(Json&)> breakIt;
        const char* message;
    };
    // Assigning through [] adds a key that is not there yet, which is how the misspelt and extra
    // entries get in. The messages count from 1 where the JSON counts from 0: voices[0] is voice
    // 1, and H4, the second token, is at step 2.
    const Case cases[] = {
        {"misspelt key", [](Json& b) { b["sounds"]["click"]["voices"][0]["gian"] = 1; },
         "sound click voice 1: unknown key \"gian\""},
        {"event of a missing sound", [](Json& b) { b["events"]["Play_Door"] = {{"play", "door"}}; },
         "event Play_Door: sound \"door\" is not among the sounds"},
        {"a loop played as a one-shot", [](Json& b) { b["events"]["Play_Rain"] = {{"play", "rain"}}; },
         "event Play_Rain: sound \"rain\" is a loop"},
        {"unknown action", [](Json& b) { b["events"]["Play_Click"] = {{"ring", "click"}}; },
         "event Play_Click: unknown action \"ring\""},
        {"unknown state", [](Json& b) { b["events"]["SetB"] = {{"state", "Z"}}; },
         "event SetB: state \"Z\" is not among the states"},
        {"bad note", [](Json& b) { b["scores"]["room"]["layers"][0]["notes"] = "A3 H4 . ."; },
         "score room layer pad: \"H4\" at step 2 is not a note"},
        {"pattern that does not fit", [](Json& b) { b["scores"]["room"]["layers"][0]["notes"] = "A3 . ."; },
         "score room layer pad: the notes make 3 steps"},
        {"bus of an unknown parameter", [](Json& b) { b["buses"]["effects"]["parameters"] = {"vol_X"}; },
         "bus effects: parameter \"vol_X\" is not among the parameters"},
        {"loop that dies away", [](Json& b) { b["sounds"]["rain"]["voices"][0]["envelope"]["sustain"] = 0; },
         "sound rain voice 1: a loop's voice needs a sustain"},
        {"one-shot that never ends",
         [](Json& b) { b["sounds"]["click"]["voices"][0]["envelope"] = {{"sustain", 0.5}}; },
         "sound click voice 1: a one-shot's voice with a sustain needs a \"length\""},
        {"unknown wave", [](Json& b) { b["sounds"]["click"]["voices"][0]["osc"][0]["wave"] = "sqare"; },
         "sound click voice 1: unknown wave \"sqare\""},
        {"value out of range", [](Json& b) { b["sounds"]["click"]["voices"][0]["pan"] = 3; },
         "sound click voice 1: \"pan\" is 3, outside -1 to 1"},
        {"a loop that varies", [](Json& b) { b["sounds"]["rain"]["vary"] = {{"pitch", 20}}; },
         "sound rain: \"vary\" is for one-shots"},
        {"a variation past its range", [](Json& b) { b["sounds"]["click"]["vary"] = {{"level", 12}}; },
         "sound click vary: \"level\" is 12, outside 0 to 6"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so changes do not pile up.
        Json bank = smallBank();
        c.breakIt(bank);
        const auto parsed = parseBank(bank.dump(), "content/bank.json");
        ASSERT_TRUE(std::holds_alternative<BankError>(parsed)) << c.what << ": the bank loaded";
        const std::string& message = std::get<BankError>(parsed).message;
        // Searching backwards from position 0 can match only at the very start, so this asks that
        // the message begin with the file name.
        EXPECT_EQ(message.rfind("content/bank.json: ", 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }

    // Text that breaks off after a key fails in the JSON reader itself, before any entry can be
    // named, so the message gives only the file.
    const auto notJson = parseBank("{\"events\": ", "content/bank.json");
    ASSERT_TRUE(std::holds_alternative<BankError>(notJson));
    EXPECT_NE(std::get<BankError>(notJson).message.find("content/bank.json: not JSON"), std::string::npos);
    const auto missing = loadBank("/nonexistent/sound_bank.json");
    ASSERT_TRUE(std::holds_alternative<BankError>(missing));
    // Compared in full, not by a part: the path and the reason are the whole message.
    EXPECT_EQ(std::get<BankError>(missing).message, "/nonexistent/sound_bank.json: cannot be read");
}

TEST(SoundBank, NotesAndPatternsBecomeTimedNotes) {
    EXPECT_FLOAT_EQ(*noteFrequency("A4"), 440.0f);
    // Nine semitones below A4: 440 * 2^(-9/12) = 261.626. F#3 is fifteen below, which gives
    // 184.997.
    EXPECT_NEAR(*noteFrequency("C4"), 261.626f, 0.01f);
    EXPECT_NEAR(*noteFrequency("F#3"), 184.997f, 0.01f);
    EXPECT_FLOAT_EQ(*noteFrequency("Bb3"), *noteFrequency("A#3"));
    // Each breaks one rule of the notation: no text, a letter beyond G, no octave, two digits of
    // octave, a small letter, and a sharp without an octave.
    for (const char* bad : {"", "H4", "A", "A44", "a4", "C#"})
        EXPECT_FALSE(noteFrequency(bad).has_value()) << bad;

    nlohmann::json json = smallBank();
    json["scores"]["room"]["steps"] = 8;
    // Four steps: a chord, a hold, a rest and a note. The bar line takes up no step, and with
    // eight steps in the score the pattern is played twice, giving 2 * 3 = 6 notes.
    json["scores"]["room"]["layers"][0]["notes"] = "A3+C4 _ | . E4";
    const Bank bank = std::get<Bank>(parseBank(json.dump(), "bank.json"));
    const Layer& layer = bank.scores[0].layers[0];
    // A chord held two steps, a rest, a single note; then the same again.
    ASSERT_EQ(layer.notes.size(), 6u);
    // Both notes of the chord carry the held length; the hold lengthens them and adds no note of
    // its own.
    EXPECT_EQ(layer.notes[0].lengthSteps, 2);
    EXPECT_EQ(layer.notes[1].lengthSteps, 2);
    EXPECT_EQ(layer.notes[2].step, 3);
    // The single note again in the second pass, at 3 + 4, counting steps from 0.
    EXPECT_EQ(layer.notes[5].step, 7);
    // Entry s is the index of the first note that starts at step s or later, so the notes of step
    // s run from entry s up to, not including, entry s + 1. Step 4 has notes 3 and 4, the repeated
    // chord; step 1 goes from 2 to 2 and has none. The ninth entry closes the last step and equals
    // the number of notes.
    EXPECT_EQ(layer.firstNote, (std::vector<std::size_t>{0, 2, 2, 2, 3, 5, 5, 5, 6}));
}

}  // namespace
}  // namespace quorvane::engine::sound
