/*
 * Turns the JSON text of a sound bank into a checked Bank, or into a BankError that says where the
 * text is wrong. loadBank() reads the file and hands its text to parseBank(), which runs a Parser
 * over the JSON tree. The Parser fills one Bank section by section; later sections name entries of
 * earlier ones, and those names are replaced by indices into the Bank's vectors. The first mistake
 * throws and ends the parse, so a caller gets a whole Bank or none.
 */
#include "engine/sound/sound_bank.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace quorvane::engine::sound {
namespace {

using nlohmann::json;

// Thrown inside the parser only; parseBank turns it into a BankError.
struct ParseFailure {
    // Already holds the file and the place of the mistake, so parseBank passes it on unchanged.
    std::string message;
};

// Scans from the front and gives an index, not a pointer, so the result still holds after the
// vector grows or moves with the Bank.
template <typename Named>
std::optional<std::size_t> indexOf(const std::vector<Named>& list, std::string_view name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return std::nullopt;
}

// Good for one parse: the sections gather in bank_, which parse() moves out at the end. The read
// functions append to bank_, while the const helpers only look names up in it or build values that
// their caller stores.
class Parser {
public:
    explicit Parser(std::string file) : file_(std::move(file)) {}

    Bank parse(const json& root) {
        if (!root.is_object()) fail("the bank", "the file is not a JSON object");
        checkKeys(root, {"parameters", "states", "buses", "sounds", "scores", "events"}, "the bank");
        // The order of these calls matters. Buses look up parameters, sounds look up buses, scores
        // look up buses, states and parameters, and events look up sounds, scores and states. A
        // section read too early would find its names missing and refuse a correct bank.
        readParameters(object(root, "parameters", "the bank"));
        readStates(root);
        readBuses(object(root, "buses", "the bank"));
        readSounds(object(root, "sounds", "the bank"));
        if (root.contains("scores")) readScores(object(root, "scores", "the bank"));
        readEvents(object(root, "events", "the bank"));
        return std::move(bank_);
    }

private:
    // Being noreturn, it lets callers use a value straight after testing it, as bus() does when it
    // dereferences its index.
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw ParseFailure{file_ + ": " + where + ": " + what};
    }

    // Refuses keys outside the list, so that a misspelt optional key such as "fadein" becomes an
    // error and doesn't quietly leave the default in place.
    void checkKeys(const json& object, std::initializer_list<const char*> known, const std::string& where) const {
        for (const auto& item : object.items()) {
            const bool isKnown =
                std::any_of(known.begin(), known.end(), [&](const char* key) { return item.key() == key; });
            if (!isKnown) fail(where, "unknown key \"" + item.key() + "\"");
        }
    }

    // The reference points into the parent's own tree, so it lives only as long as the root that
    // parseBank holds.
    const json& object(const json& parent, const char* key, const std::string& where) const {
        if (!parent.contains(key)) fail(where, std::string("\"") + key + "\" is missing");
        const json& value = parent.at(key);
        if (!value.is_object()) fail(where, std::string("\"") + key + "\" is not an object");
        return value;
    }

    // A missing key gives the fallback, which is not checked against the range, so callers must
    // pass one that makes sense. A key that is present but of another type is an error, null
    // included.
    float number(const json& parent, const char* key, float fallback, const std::string& where, float low,
                 float high) const {
        if (!parent.contains(key)) return fallback;
        const json& value = parent.at(key);
        if (!value.is_number()) fail(where, std::string("\"") + key + "\" is not a number");
        const double given = value.get<double>();
        // Tested as a double before the cast, so a value such as 1e300 is refused with its own
        // number in the message and never narrowed to a float.
        if (!std::isfinite(given) || given < static_cast<double>(low) || given > static_cast<double>(high)) {
            std::ostringstream range;
            range << "\"" << key << "\" is " << given << ", outside " << low << " to " << high;
            fail(where, range.str());
        }
        return static_cast<float>(given);
    }

    int integer(const json& parent, const char* key, int fallback, const std::string& where, int low,
                int high) const {
        if (!parent.contains(key)) return fallback;
        const json& value = parent.at(key);
        // The type is tested first, so 4.0 is refused too: the JSON library stores it as a
        // floating-point number. The comparison is made in long long, before the cast to int could
        // cut anything off.
        if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high)
            fail(where, std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) + " to " +
                            std::to_string(high));
        return static_cast<int>(value.get<long long>());
    }

    std::string string(const json& parent, const char* key, const std::string& where) const {
        if (!parent.contains(key)) fail(where, std::string("\"") + key + "\" is missing");
        const json& value = parent.at(key);
        if (!value.is_string()) fail(where, std::string("\"") + key + "\" is not a text");
        return value.get<std::string>();
    }

    // Searches the buses read so far, so it gives an answer only once readBuses() has run. The
    // index it returns is a place in bank_.buses, whose order must not change afterwards.
    std::size_t bus(const json& parent, const std::string& where) const {
        const std::string name = string(parent, "bus", where);
        const auto index = indexOf(bank_.buses, name);
        if (!index) fail(where, "bus \"" + name + "\" is not among the buses");
        return *index;
    }

    // Takes the JSON value itself, not a parent and key, because it serves both the entries of a
    // bus's list and the single "parameter" of a layer.
    std::size_t parameter(const json& value, const std::string& where) const {
        if (!value.is_string()) fail(where, "a parameter must be named by a text");
        const auto index = bank_.findParameter(value.get<std::string>());
        if (!index) fail(where, "parameter \"" + value.get<std::string>() + "\" is not among the parameters");
        return *index;
    }

    void readParameters(const json& parameters) {
        // The JSON library keeps object members sorted by key, so the indices follow the names'
        // alphabetical order and not the order in the file. The same goes for buses, sounds,
        // scores and events; only lists, such as the states, keep the order they were written in.
        for (const auto& item : parameters.items()) {
            const std::string where = "parameter " + item.key();
            if (!item.value().is_number()) fail(where, "the start value is not a number");
            const double start = item.value().get<double>();
            if (!(start >= 0 && start <= 100)) fail(where, "the start value must be from 0 to 100");
            bank_.parameters.push_back({item.key(), static_cast<float>(start)});
        }
        if (bank_.parameters.size() > kMaxParameters)
            fail("parameters", "more than " + std::to_string(kMaxParameters) + " parameters");
    }

    void readStates(const json& root) {
        if (!root.contains("states")) {
            // Without a list there is still one state, so index 0 is valid and a layer or an event
            // can name "default".
            bank_.states = {"default"};
            return;
        }
        const json& states = root.at("states");
        if (!states.is_array() || states.empty()) fail("states", "must be a non-empty list of names");
        for (const json& state : states) {
            if (!state.is_string()) fail("states", "a state must be a text");
            const std::string name = state.get<std::string>();
            // Names from object keys are unique by themselves, but these come from a list. A
            // repeated name would take a second index that no lookup could reach, since std::find
            // stops at the first.
            if (std::find(bank_.states.begin(), bank_.states.end(), name) != bank_.states.end())
                fail("state " + name, "named twice");
            bank_.states.push_back(name);
        }
        if (bank_.states.size() > kMaxStates)
            fail("states", "more than " + std::to_string(kMaxStates) + " states");
    }

    void readBuses(const json& buses) {
        for (const auto& item : buses.items()) {
            const std::string where = "bus " + item.key();
            const json& value = item.value();
            if (!value.is_object()) fail(where, "is not an object");
            checkKeys(value, {"gain", "parameters"}, where);
            // The parameter list starts empty and is filled below with indices into
            // bank_.parameters, not names.
            Bus bus{item.key(), number(value, "gain", 1, where, 0, 4), {}};
            if (value.contains("parameters")) {
                if (!value.at("parameters").is_array()) fail(where, "\"parameters\" is not a list");
                for (const json& name : value.at("parameters")) bus.parameters.push_back(parameter(name, where));
            }
            bank_.buses.push_back(std::move(bus));
        }
        // Each sound and score must name a bus, so a bank without one could hold neither.
        if (bank_.buses.empty()) fail("buses", "there must be at least one bus");
        if (bank_.buses.size() > kMaxBuses) fail("buses", "more than " + std::to_string(kMaxBuses) + " buses");
    }

    // A frequency given as Hz, a note name, or (relative) a ratio.
    float frequency(const json& value, bool relative, const std::string& where, const char* key) const {
        if (value.is_string()) {
            if (relative) fail(where, std::string("\"") + key + "\" of an instrument is a ratio, not a note");
            // Needs no upper limit of its own: the highest name noteFrequency accepts, B#9, comes
            // to about 16744 Hz, below the 20000 allowed for plain numbers.
            const auto hz = noteFrequency(value.get<std::string>());
            if (!hz) fail(where, "\"" + value.get<std::string>() + "\" is not a note name");
            return *hz;
        }
        if (!value.is_number() || !(value.get<double>() > 0) || value.get<double>() > 20000)
            fail(where, std::string("\"") + key + "\" must be a positive number up to 20000 or a note name");
        return static_cast<float>(value.get<double>());
    }

    // The instrument flag decides what a pitch means. In a sound an oscillator has its own
    // frequency in Hz or as a note. In a score's instrument it may instead be a ratio, marked by
    // osc.relative, and that is also the default.
    OscillatorSettings readOscillator(const json& value, bool instrument, const std::string& where) const {
        if (!value.is_object()) fail(where, "an oscillator is not an object");
        checkKeys(value, {"wave", "freq", "note", "ratio", "to", "sweep", "gain", "detune", "density"}, where);
        OscillatorSettings osc;
        static constexpr std::pair<const char*, Wave> kWaves[] = {
            {"sine", Wave::Sine}, {"triangle", Wave::Triangle}, {"saw", Wave::Saw},
            {"square", Wave::Square}, {"noise", Wave::Noise}, {"dust", Wave::Dust}};
        // The name is kept as a string because the messages further down quote it.
        const std::string wave = value.contains("wave") ? string(value, "wave", where) : "sine";
        const auto* found = std::find_if(std::begin(kWaves), std::end(kWaves),
                                         [&](const auto& entry) { return wave == entry.first; });
        if (found == std::end(kWaves)) fail(where, "unknown wave \"" + wave + "\"");
        osc.wave = found->second;

        // Noise and dust have no pitch, so they may leave out the frequency and must not have a
        // glide.
        const bool pitched = osc.wave != Wave::Noise && osc.wave != Wave::Dust;
        // Each test counts as 0 or 1, so two spellings of the pitch together give 2 and are
        // refused; otherwise one would silently win over the other.
        const int given = static_cast<int>(value.contains("freq")) + static_cast<int>(value.contains("note")) +
                          static_cast<int>(value.contains("ratio"));
        if (given > 1) fail(where, "give only one of \"freq\", \"note\" and \"ratio\"");
        if (value.contains("ratio")) {
            if (!instrument) fail(where, "\"ratio\" is for instruments; a sound's oscillator takes freq or note");
            osc.relative = true;
            osc.frequency = number(value, "ratio", 1, where, 0.01f, 32);
        } else if (value.contains("freq") || value.contains("note")) {
            // Both keys accept both forms, so "freq": "A4" and "note": 440 give the same 440 Hz.
            // They differ only in the key that a message quotes.
            osc.frequency = frequency(value.contains("freq") ? value.at("freq") : value.at("note"), false, where,
                                      value.contains("freq") ? "freq" : "note");
        } else if (instrument) {
            // An instrument that names no pitch gets the ratio 1. This branch comes before the
            // pitched test, so noise in an instrument is marked relative as well.
            osc.relative = true;
            osc.frequency = 1;
        } else if (pitched) {
            fail(where, "a " + wave + " oscillator needs \"freq\" or \"note\"");
        }
        if (value.contains("to")) {
            if (!pitched) fail(where, "\"to\" glides a pitch; a " + wave + " oscillator has none");
            // The glide's end is in the same unit as its start: a ratio when osc.relative is set,
            // otherwise Hz or a note. So osc.relative must be settled before this line. For
            // example, "freq": "A4" with "to": 220 stores 440 and 220, with 0.1 seconds if "sweep"
            // is left out.
            osc.sweepTo = osc.relative ? number(value, "to", 1, where, 0.01f, 32)
                                       : frequency(value.at("to"), false, where, "to");
            osc.sweepSeconds = number(value, "sweep", 0.1f, where, 0.001f, 30);
        } else if (value.contains("sweep")) {
            fail(where, "\"sweep\" without \"to\"");
        }
        osc.gain = number(value, "gain", 1, where, 0, 4);
        osc.detuneCents = number(value, "detune", 0, where, -1200, 1200);
        // Other waves get the default 30 as well, so the test for a misplaced key asks whether it
        // was written, not what the value is.
        osc.density = number(value, "density", 30, where, 0, 20000);
        if (value.contains("density") && osc.wave != Wave::Dust) fail(where, "\"density\" is for dust only");
        return osc;
    }

    // Reads both the voices of a sound and the instrument of a layer. It checks only what holds
    // for the two alike; the rules on sustain and length depend on whether a sound loops, so
    // readSounds applies them to the result.
    VoiceSettings readVoice(const json& value, bool instrument, const std::string& where) const {
        if (!value.is_object()) fail(where, "a voice is not an object");
        checkKeys(value, {"osc", "envelope", "filter", "lfo", "gain", "pan", "at", "length"}, where);
        VoiceSettings voice;
        // The size has to be checked before the loop below, which counts oscillatorCount up and
        // writes at that index with no limit of its own. The tests run left to right, so at() is
        // not reached for a missing key.
        if (!value.contains("osc") || !value.at("osc").is_array() || value.at("osc").empty() ||
            value.at("osc").size() > kMaxOscillators)
            fail(where, "\"osc\" must list 1 to " + std::to_string(kMaxOscillators) + " oscillators");
        for (const json& osc : value.at("osc"))
            voice.oscillators[voice.oscillatorCount++] = readOscillator(osc, instrument, where);

        if (value.contains("envelope")) {
            const json& envelope = value.at("envelope");
            if (!envelope.is_object()) fail(where, "\"envelope\" is not an object");
            checkKeys(envelope, {"attack", "decay", "sustain", "release"}, where + " envelope");
            // The fallbacks are the values the envelope already has, so an object that gives only
            // "release" leaves the other three as they were.
            voice.envelope.attack = number(envelope, "attack", voice.envelope.attack, where, 0, 30);
            voice.envelope.decay = number(envelope, "decay", voice.envelope.decay, where, 0.001f, 30);
            voice.envelope.sustain = number(envelope, "sustain", voice.envelope.sustain, where, 0, 1);
            voice.envelope.release = number(envelope, "release", voice.envelope.release, where, 0.001f, 30);
        }
        if (value.contains("filter")) {
            const json& filter = value.at("filter");
            if (!filter.is_object()) fail(where, "\"filter\" is not an object");
            checkKeys(filter, {"type", "cutoff", "to", "sweep", "q"}, where + " filter");
            static constexpr std::pair<const char*, FilterType> kTypes[] = {
                {"lowpass", FilterType::Lowpass}, {"highpass", FilterType::Highpass},
                {"bandpass", FilterType::Bandpass}};
            const std::string type = string(filter, "type", where + " filter");
            const auto* found = std::find_if(std::begin(kTypes), std::end(kTypes),
                                             [&](const auto& entry) { return type == entry.first; });
            if (found == std::end(kTypes)) fail(where, "unknown filter type \"" + type + "\"");
            voice.filter.type = found->second;
            voice.filter.cutoff = number(filter, "cutoff", 1000, where, 10, 20000);
            if (filter.contains("to")) {
                voice.filter.sweepTo = number(filter, "to", 1000, where, 10, 20000);
                voice.filter.sweepSeconds = number(filter, "sweep", 0.1f, where, 0.001f, 30);
            }
            voice.filter.q = number(filter, "q", voice.filter.q, where, 0.1f, 30);
        }
        if (value.contains("lfo")) {
            const json& lfo = value.at("lfo");
            if (!lfo.is_object()) fail(where, "\"lfo\" is not an object");
            checkKeys(lfo, {"rate", "amp", "pitch", "cutoff"}, where + " lfo");
            // The three depths default to 0, so an "lfo" that gives only a rate leaves level,
            // pitch and cutoff with no depth to move by.
            voice.lfo.rate = number(lfo, "rate", 1, where, 0, 40);
            voice.lfo.amp = number(lfo, "amp", 0, where, 0, 1);
            voice.lfo.pitchCents = number(lfo, "pitch", 0, where, 0, 1200);
            voice.lfo.cutoffOctaves = number(lfo, "cutoff", 0, where, 0, 8);
        }
        voice.gain = number(value, "gain", 1, where, 0, 4);
        voice.pan = number(value, "pan", 0, where, -1, 1);
        voice.at = number(value, "at", 0, where, 0, 30);
        // 0 stands for no length given, and readSounds relies on that when it looks for voices
        // that would not end.
        voice.length = number(value, "length", 0, where, 0, 60);
        return voice;
    }

    // Reads each sound into a local and appends it only when all its voices have passed. "loop" is
    // read before the fades, "vary" and the voices, because what they may contain depends on it.
    void readSounds(const json& sounds) {
        for (const auto& item : sounds.items()) {
            const std::string where = "sound " + item.key();
            const json& value = item.value();
            if (!value.is_object()) fail(where, "is not an object");
            checkKeys(value, {"bus", "loop", "fadeIn", "fadeOut", "vary", "voices"}, where);
            Sound sound;
            sound.name = item.key();
            sound.bus = bus(value, where);
            if (value.contains("loop")) {
                if (!value.at("loop").is_boolean()) fail(where, "\"loop\" is not true or false");
                sound.loop = value.at("loop").get<bool>();
            }
            // Tests whether the keys are there, since sound.fadeIn and sound.fadeOut hold default
            // values even for a one-shot.
            if (!sound.loop && (value.contains("fadeIn") || value.contains("fadeOut")))
                fail(where, "\"fadeIn\" and \"fadeOut\" are for loops");
            sound.fadeIn = number(value, "fadeIn", sound.fadeIn, where, 0.005f, 30);
            sound.fadeOut = number(value, "fadeOut", sound.fadeOut, where, 0.005f, 30);
            if (value.contains("vary")) {
                const json& vary = value.at("vary");
                if (sound.loop) fail(where, "\"vary\" is for one-shots");
                if (!vary.is_object()) fail(where, "\"vary\" is not an object");
                checkKeys(vary, {"pitch", "level"}, where + " vary");
                sound.varyCents = number(vary, "pitch", 0, where + " vary", 0, 200);
                sound.varyDecibels = number(vary, "level", 0, where + " vary", 0, 6);
            }
            if (!value.contains("voices") || !value.at("voices").is_array() || value.at("voices").empty() ||
                value.at("voices").size() > kMaxSoundVoices)
                fail(where, "\"voices\" must list 1 to " + std::to_string(kMaxSoundVoices) + " voices");
            std::size_t index = 0;
            for (const json& voice : value.at("voices")) {
                // Counts from 1, so the first voice in the list is "voice 1" in a message.
                const std::string voiceWhere = where + " voice " + std::to_string(++index);
                sound.voices.push_back(readVoice(voice, false, voiceWhere));
                const VoiceSettings& settings = sound.voices.back();
                // The two tests mirror each other. A loop must have a level to stay at after the
                // decay. A one-shot with such a level needs a length to end it: a sustain of 0.5
                // with no "length" is refused, while a sustain of 0 passes without one, because
                // the decay itself ends the sound.
                if (sound.loop && settings.envelope.sustain <= 0)
                    fail(voiceWhere, "a loop's voice needs a sustain above 0, or it dies away");
                if (!sound.loop && settings.envelope.sustain > 0 && settings.length <= 0)
                    fail(voiceWhere, "a one-shot's voice with a sustain needs a \"length\", or it never ends");
            }
            bank_.sounds.push_back(std::move(sound));
        }
    }

    // Reads a pattern of tokens parted by spaces. A note or a chord such as C4+E4 starts on a
    // step, "_" makes the last onset one step longer, "." is a rest, and "|" is only a mark for
    // the eye. It then repeats the pattern up to the score's steps and builds the index firstNote.
    // "C4 _ . E4" gives C4 at step 0 with length 2 and E4 at step 3 with length 1.
    void readNotes(const std::string& text, Layer& layer, int steps, const std::string& where) const {
        std::istringstream tokens(text);
        std::string token;
        int step = 0;
        std::vector<std::size_t> sounding;  // notes of the last onset, which "_" extends
        while (tokens >> token) {
            // Skips the ++step at the end of the loop, so bar marks take no time.
            if (token == "|") continue;
            if (token == ".") {
                // After a rest there is nothing to extend, so ". _" is an error and does not
                // lengthen the note before the rest.
                sounding.clear();
            } else if (token == "_") {
                if (sounding.empty()) fail(where, "\"_\" at step " + std::to_string(step + 1) + " holds nothing");
                // Lengthens all notes of a chord together: "C4+E4 _ _" gives both a length of 3.
                // It goes by index because layer.notes may move in memory as it grows.
                for (std::size_t index : sounding) ++layer.notes[index].lengthSteps;
            } else {
                sounding.clear();
                std::size_t start = 0;
                // The test is <= so that a plus at the end is caught. In "C4+" the second round
                // starts at 3, the token's size, and reads an empty name, which is not a note.
                // Without a trailing plus, start ends at size + 1 and the loop stops.
                while (start <= token.size()) {
                    const std::size_t plus = std::min(token.find('+', start), token.size());
                    const std::string name = token.substr(start, plus - start);
                    const auto hz = noteFrequency(name);
                    if (!hz) fail(where, "\"" + name + "\" at step " + std::to_string(step + 1) + " is not a note");
                    sounding.push_back(layer.notes.size());
                    layer.notes.push_back({step, 1, *hz});
                    start = plus + 1;
                }
            }
            ++step;
        }
        // The zero test must come first, as the remainder of a division by 0 is undefined. For a
        // score of 16 steps, patterns of 4 or 16 pass; 5 leaves a remainder of 1, and 32 leaves
        // 16, so a pattern longer than the score is refused too.
        if (step == 0 || steps % step != 0)
            fail(where, "the notes make " + std::to_string(step) + " steps, which do not divide the score's " +
                            std::to_string(steps));
        // A shorter pattern repeats to fill the score.
        const std::size_t once = layer.notes.size();
        for (int repeat = step; repeat < steps; repeat += step)
            for (std::size_t i = 0; i < once; ++i) {
                // A copy, not a reference: push_back may move the vector's storage. Whole passes
                // are appended one after another, so the notes stay sorted by step, which the
                // index below depends on.
                Note note = layer.notes[i];
                note.step += repeat;
                layer.notes.push_back(note);
            }
        // The notes that start at step s run from firstNote[s] up to, but not including,
        // firstNote[s + 1]; the extra entry closes the last step. With 4 steps and notes at 0, 0
        // and 2 it holds 0, 2, 2, 3, 3, and equal neighbours mean that no note starts there.
        layer.firstNote.assign(static_cast<std::size_t>(steps) + 1, 0);
        std::size_t index = 0;
        for (int s = 0; s <= steps; ++s) {
            while (index < layer.notes.size() && layer.notes[index].step < s) ++index;
            layer.firstNote[static_cast<std::size_t>(s)] = index;
        }
    }

    // Reads the score's own fields first and then its layers. score.steps must be known before any
    // layer, since readNotes stretches each pattern to that length.
    void readScores(const json& scores) {
        for (const auto& item : scores.items()) {
            const std::string where = "score " + item.key();
            const json& value = item.value();
            if (!value.is_object()) fail(where, "is not an object");
            checkKeys(value, {"bus", "bpm", "stepsPerBeat", "steps", "fadeOut", "layerFade", "layers"}, where);
            Score score;
            score.name = item.key();
            score.bus = bus(value, where);
            score.bpm = number(value, "bpm", score.bpm, where, 20, 300);
            score.stepsPerBeat = integer(value, "stepsPerBeat", 2, where, 1, 16);
            score.steps = integer(value, "steps", 16, where, 1, 4096);
            score.fadeOut = number(value, "fadeOut", score.fadeOut, where, 0.005f, 30);
            score.layerFade = number(value, "layerFade", score.layerFade, where, 0.005f, 30);
            if (!value.contains("layers") || !value.at("layers").is_array() || value.at("layers").empty())
                fail(where, "\"layers\" must list at least one layer");
            for (const json& layerValue : value.at("layers")) {
                if (!layerValue.is_object()) fail(where, "a layer is not an object");
                Layer layer;
                // Read before checkKeys, so that a message about an unknown key can say which
                // layer has it.
                layer.name = string(layerValue, "name", where + " layer");
                const std::string layerWhere = where + " layer " + layer.name;
                checkKeys(layerValue,
                          {"name", "states", "parameter", "gain", "voices", "legato", "instrument", "notes"},
                          layerWhere);
                if (layerValue.contains("states")) {
                    if (!layerValue.at("states").is_array()) fail(layerWhere, "\"states\" is not a list");
                    for (const json& state : layerValue.at("states")) {
                        const auto found =
                            state.is_string()
                                ? std::find(bank_.states.begin(), bank_.states.end(), state.get<std::string>())
                                : bank_.states.end();
                        if (found == bank_.states.end())
                            fail(layerWhere, "state " + state.dump() + " is not among the states");
                        // One bit per state, at the state's place in the list. With the states
                        // "calm" and "fight", a layer that lists only "fight" gets 1 << 1 = 2, and
                        // one that lists both gets 3.
                        layer.stateMask |= 1u << static_cast<unsigned>(found - bank_.states.begin());
                    }
                } else {
                    // With no "states" key all bits are set, so the mask includes the bank's
                    // states whatever their number.
                    layer.stateMask = ~0u;
                }
                if (layerValue.contains("parameter")) layer.parameter = parameter(layerValue.at("parameter"), layerWhere);
                layer.gain = number(layerValue, "gain", 1, layerWhere, 0, 4);
                layer.voices = static_cast<std::size_t>(integer(layerValue, "voices", 6, layerWhere, 1, 16));
                layer.legato = number(layerValue, "legato", layer.legato, layerWhere, 0.05f, 4);
                if (!layerValue.contains("instrument")) fail(layerWhere, "\"instrument\" is missing");
                layer.instrument = readVoice(layerValue.at("instrument"), true, layerWhere + " instrument");
                readNotes(string(layerValue, "notes", layerWhere), layer, score.steps, layerWhere);
                score.layers.push_back(std::move(layer));
            }
            bank_.scores.push_back(std::move(score));
        }
    }

    // An event is an object with a single member, whose key is the action and whose value is its
    // target. The target becomes an index into the sounds, the scores or the states, and
    // event.kind tells which of them it belongs to.
    void readEvents(const json& events) {
        for (const auto& item : events.items()) {
            const std::string where = "event " + item.key();
            const json& value = item.value();
            // The size test also makes begin() below valid, since an empty object has no first
            // member.
            if (!value.is_object() || value.size() != 1)
                fail(where, "must be an object with exactly one action: play, start, stop, music, stopMusic, "
                            "state or stopAll");
            const std::string action = value.begin().key();
            const json& target = value.begin().value();
            // Play and target 0 are the starting values, so "play" sets only the target and
            // "stopAll" only the kind.
            Event event{item.key(), ActionKind::Play, 0};
            // The argument says which sort of sound the action needs. A loop under "play", or a
            // one-shot under "start" or "stop", is refused here, when the bank is read.
            const auto soundNamed = [&](bool loop) {
                if (!target.is_string()) fail(where, "\"" + action + "\" must name a sound");
                const auto index = indexOf(bank_.sounds, target.get<std::string>());
                if (!index) fail(where, "sound \"" + target.get<std::string>() + "\" is not among the sounds");
                if (bank_.sounds[*index].loop != loop)
                    fail(where, "sound \"" + target.get<std::string>() + "\" is " +
                                    (loop ? "a one-shot; start and stop take a loop" : "a loop; play takes a one-shot"));
                return *index;
            };
            const auto scoreNamed = [&] {
                if (!target.is_string()) fail(where, "\"" + action + "\" must name a score");
                const auto index = indexOf(bank_.scores, target.get<std::string>());
                if (!index) fail(where, "score \"" + target.get<std::string>() + "\" is not among the scores");
                return *index;
            };
            if (action == "play") {
                event.target = soundNamed(false);
            } else if (action == "start") {
                event.kind = ActionKind::StartLoop;
                event.target = soundNamed(true);
            } else if (action == "stop") {
                event.kind = ActionKind::StopLoop;
                event.target = soundNamed(true);
            } else if (action == "music") {
                event.kind = ActionKind::StartMusic;
                event.target = scoreNamed();
            } else if (action == "stopMusic") {
                event.kind = ActionKind::StopMusic;
                event.target = scoreNamed();
            } else if (action == "state") {
                event.kind = ActionKind::SetState;
                const auto found = target.is_string()
                                       ? std::find(bank_.states.begin(), bank_.states.end(), target.get<std::string>())
                                       : bank_.states.end();
                if (found == bank_.states.end()) fail(where, "state " + target.dump() + " is not among the states");
                // The same index that numbers the bits of a layer's stateMask, so the two can be
                // matched directly.
                event.target = static_cast<std::size_t>(found - bank_.states.begin());
            } else if (action == "stopAll") {
                // Compares JSON values, so false, 1 and "true" are all refused.
                if (target != true) fail(where, "\"stopAll\" takes true");
                event.kind = ActionKind::StopAll;
            } else {
                fail(where, "unknown action \"" + action + "\"");
            }
            bank_.events.push_back(std::move(event));
        }
    }

    std::string file_;
    Bank bank_;
};

}  // namespace

// The pointer leads into the events vector and is valid only while that vector is neither changed
// nor destroyed. An unknown name gives null.
const Event* Bank::findEvent(std::string_view name) const {
    for (const Event& event : events)
        if (event.name == name) return &event;
    return nullptr;
}

std::optional<std::size_t> Bank::findParameter(std::string_view name) const {
    return indexOf(parameters, name);
}

// Accepts a capital letter from A to G, an optional # or b, an optional minus and exactly one
// digit. Anything else, even a space at the end, gives nullopt. The pitch is equal-tempered with
// A4 at 440 Hz.
std::optional<float> noteFrequency(std::string_view name) {
    if (name.size() < 2) return std::nullopt;
    static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (name[0] < 'A' || name[0] > 'G') return std::nullopt;
    int semitone = kSemitones[name[0] - 'A'];
    std::size_t at = 1;
    // The semitone may leave 0 to 11 here, and the sum further down carries it into the next
    // octave: Cb4 comes to 59, the same as B3, and B#4 to 72, the same as C5.
    if (name[at] == '#') {
        ++semitone;
        ++at;
    } else if (name[at] == 'b') {
        --semitone;
        ++at;
    }
    // Catches names such as "C#" that end after the sign, before name[at] is read again.
    if (at >= name.size()) return std::nullopt;
    int octave = 0;
    bool negative = false;
    if (name[at] == '-') {
        negative = true;
        ++at;
    }
    // The length is tested first, so "C-" stops here without reading past its end. It also demands
    // that the digit be the last character, which refuses "A10".
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '9') return std::nullopt;
    octave = (name[at] - '0') * (negative ? -1 : 1);
    // Octave -1 starts at number 0, so C4 is 5 * 12 + 0 = 60 and A4 is 60 + 9 = 69. The next line
    // subtracts 69, which leaves A4 at exactly 440 and puts C4, nine semitones lower, at about
    // 261.63 Hz.
    const int midi = (octave + 1) * 12 + semitone;
    return 440.0f * std::exp2(static_cast<float>(midi - 69) / 12.0f);
}

// Exceptions of the JSON library and of the Parser end here and come back as a BankError. Text
// that is not JSON is caught apart from JSON that is not a bank, so the message can tell the two
// cases apart.
std::variant<Bank, BankError> parseBank(std::string_view text, const std::filesystem::path& file) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& error) {
        return BankError{file.string() + ": not JSON: " + error.what()};
    }
    try {
        return Parser(file.string()).parse(root);
    } catch (const ParseFailure& failure) {
        return BankError{failure.message};
    } catch (const json::exception& error) {
        // For errors the JSON library raises itself while the Parser reads the tree. These carry
        // no place in the bank, so only the file is put in front.
        return BankError{file.string() + ": " + error.what()};
    }
}

std::variant<Bank, BankError> loadBank(const std::filesystem::path& file) {
    // Binary mode keeps line endings as they are, so the positions in the JSON library's messages
    // match the bytes of the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) return BankError{file.string() + ": cannot be read"};
    std::ostringstream text;
    // An empty file leaves the text empty, which parseBank then reports as not being JSON.
    text << in.rdbuf();
    return parseBank(text.str(), file);
}

}  // namespace quorvane::engine::sound
