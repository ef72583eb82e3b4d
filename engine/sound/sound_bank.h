#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane::engine::sound {

// The sound bank (content/sound_bank.json) says what every sound event does
// and how every sound is synthesised; no sample files exist.
//
// {
//   "parameters": {"vol_Quorvane_MasterSE": 100, ...},  // mix parameters, start values (0..100)
//   "states": ["A", "B", "C"],                           // music states; the first is the start
//   "buses": {"effects": {"gain": 0.8, "parameters": ["vol_Quorvane_MasterSE"]}},
//                                   // a bus's loudness is gain times the curve of each of
//                                   // its parameters: (value / 100) squared
//   "sounds": {"click": {"bus": "effects", "voices": [VOICE, ...]},
//              "rain": {"bus": "weather", "loop": true, "fadeIn": 1, "fadeOut": 1.5,
//                       "voices": [VOICE, ...]},    // a loop holds its voices until stopped
//              "tick": {"bus": "effects", "vary": {"pitch": 40, "level": 1.5},
//                       "voices": [...]}},          // each play of a one-shot shifted at random
//                                                   // by up to ±40 cents and ±1.5 dB
//   "scores": {"room": {"bus": "music", "bpm": 84, "stepsPerBeat": 2, "steps": 64,
//                       "fadeOut": 2, "layerFade": 2,
//                       "layers": [{"name": "pad", "states": ["A", "B"],  // default: all
//                                   "parameter": "vol_Quorvane_BridgeTop", // optional
//                                   "gain": 0.5, "voices": 6, "legato": 0.9,
//                                   "instrument": VOICE,
//                                   "notes": "A3+C4 _ _ . | E4 . G4 ."}]}},
//   "events": {"Play_Click": {"play": "click"},      // a one-shot on its sound's bus
//              "Play_Rain": {"start": "rain"},       // a loop starts (again: no change)
//              "Stop_Rain": {"stop": "rain"},        // a loop fades out
//              "Play_QuorvaneBGM": {"music": "room"}, "Stop_QuorvaneBGM": {"stopMusic": "room"},
//              "SetB": {"state": "B"},               // layers glide to the new state's set
//              "All_Stop": {"stopAll": true}}        // everything ends at once
// }
//
// VOICE is {"osc": [OSC, ...],                        // 1 to 3 oscillators, summed
//           "envelope": {"attack": 0.002, "decay": 0.1, "sustain": 0, "release": 0.05},
//           "filter": {"type": "lowpass" | "highpass" | "bandpass", "cutoff": 2000,
//                      "to": 500, "sweep": 0.2, "q": 0.7},   // "to"/"sweep": a cutoff glide
//           "lfo": {"rate": 0.3, "amp": 0.5, "pitch": 10, "cutoff": 1},
//                      // amp: depth 0..1; pitch: cents; cutoff: octaves
//           "gain": 0.5, "pan": 0,                    // pan -1 (left) .. 1 (right)
//           "at": 0,                                  // start delay in seconds
//           "length": 0.1}                            // held time before the release
// OSC is {"wave": "sine" | "triangle" | "saw" | "square" | "noise" | "dust",
//         "freq": 880 or "note": "A5" (a sound's voice), or "ratio": 2 (an instrument's,
//         of the played note; default 1), "to": the same kind of value to glide to over
//         "sweep" seconds, "gain": 1, "detune": 0 (cents), "density": 40 (dust: clicks/s)}
// Notes are "C4" (middle C), "F#3", "Bb5"; in a layer's "notes" each token is one
// step: a note or chord ("C4+E4+G4"), "." a rest, "_" holds the notes before;
// "|" only separates bars for the reader. Keys the loader does not know are
// errors, so a misspelt key is found at load.

constexpr int kSampleRate = 48000;
constexpr std::size_t kMaxOscillators = 3;
constexpr std::size_t kMaxSoundVoices = 8;
constexpr std::size_t kMaxParameters = 8;
constexpr std::size_t kMaxBuses = 8;
constexpr std::size_t kMaxStates = 16;

enum class Wave : std::uint8_t { Sine, Triangle, Saw, Square, Noise, Dust };
enum class FilterType : std::uint8_t { None, Lowpass, Highpass, Bandpass };

struct OscillatorSettings {
    Wave wave = Wave::Sine;
    bool relative = false;   // frequency is a ratio of the played note
    float frequency = 0;     // Hz, or a ratio when relative
    float sweepTo = 0;       // same kind as frequency; 0: no glide
    float sweepSeconds = 0;
    float gain = 1;
    float detuneCents = 0;
    float density = 0;       // dust: clicks per second
};

struct EnvelopeSpec {
    float attack = 0.002f;
    float decay = 0.1f;
    float sustain = 0;
    float release = 0.05f;
};

struct FilterSpec {
    FilterType type = FilterType::None;
    float cutoff = 20000;
    float sweepTo = 0;
    float sweepSeconds = 0;
    float q = 0.707f;
};

struct LfoSpec {
    float rate = 0;         // Hz
    float amp = 0;          // 0..1 of the level
    float pitchCents = 0;
    float cutoffOctaves = 0;
};

struct VoiceSettings {
    std::array<OscillatorSettings, kMaxOscillators> oscillators{};
    std::size_t oscillatorCount = 0;
    EnvelopeSpec envelope;
    FilterSpec filter;
    LfoSpec lfo;
    float gain = 1;
    float pan = 0;
    float at = 0;
    float length = 0;
};

struct Sound {
    std::string name;
    std::size_t bus = 0;
    bool loop = false;
    float fadeIn = 0.5f;
    float fadeOut = 1.0f;
    float varyCents = 0;     // a one-shot's random pitch shift, up to ± this
    float varyDecibels = 0;  // and its random level change
    std::vector<VoiceSettings> voices;
};

struct Note {
    int step = 0;
    int lengthSteps = 1;
    float frequency = 0;
};

struct Layer {
    std::string name;
    std::uint32_t stateMask = 0;            // bit per state in which the layer sounds
    std::optional<std::size_t> parameter;   // a mix parameter that scales the layer
    float gain = 1;
    std::size_t voices = 6;
    float legato = 0.9f;
    VoiceSettings instrument;
    std::vector<Note> notes;                // by step
    std::vector<std::size_t> firstNote;     // per step (and one past the end): index into notes
};

struct Score {
    std::string name;
    std::size_t bus = 0;
    float bpm = 90;
    int stepsPerBeat = 2;
    int steps = 16;
    float fadeOut = 2;
    float layerFade = 2;
    std::vector<Layer> layers;

    double samplesPerStep() const {
        return static_cast<double>(kSampleRate) * 60.0 / (static_cast<double>(bpm) * stepsPerBeat);
    }
};

struct Bus {
    std::string name;
    float gain = 1;
    std::vector<std::size_t> parameters;
};

struct Parameter {
    std::string name;
    float start = 100;
};

enum class ActionKind : std::uint8_t { Play, StartLoop, StopLoop, StartMusic, StopMusic, SetState, StopAll };

struct Event {
    std::string name;
    ActionKind kind = ActionKind::Play;
    std::size_t target = 0;  // sound, score or state, by kind
};

struct Bank {
    std::vector<Parameter> parameters;
    std::vector<std::string> states;
    std::vector<Bus> buses;
    std::vector<Sound> sounds;
    std::vector<Score> scores;
    std::vector<Event> events;

    const Event* findEvent(std::string_view name) const;
    std::optional<std::size_t> findParameter(std::string_view name) const;
};

struct BankError {
    std::string message;  // names the file and the entry
};

std::variant<Bank, BankError> loadBank(const std::filesystem::path& file);
// The same from text; file only names the source in messages.
std::variant<Bank, BankError> parseBank(std::string_view text, const std::filesystem::path& file);

// The frequency of a note name ("A4" is 440 Hz), if it is one.
std::optional<float> noteFrequency(std::string_view name);

}  // namespace quorvane::engine::sound
