// Fuzz target: the sound bank loader. Whatever the bytes, parseBank returns
// a bank or an error naming the file, and every index of a bank it returns
// points inside it, so the mixer can follow them without a check.

#include "engine/sound/sound_bank.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

namespace {

using namespace quorvane::engine::sound;

void require(bool holds) {
    if (!holds) std::abort();
}

void checkVoice(const VoiceSettings& voice) {
    // Checked before the loop, which uses this count to index oscillators.
    require(voice.oscillatorCount <= kMaxOscillators);
    for (std::size_t index = 0; index < voice.oscillatorCount; ++index) {
        const OscillatorSettings& osc = voice.oscillators[index];
        require(std::isfinite(osc.frequency) && std::isfinite(osc.gain) && std::isfinite(osc.sweepTo));
    }
    require(std::isfinite(voice.gain) && std::isfinite(voice.at) && std::isfinite(voice.length));
}

void checkBank(const Bank& bank) {
    require(bank.states.size() <= kMaxStates && bank.buses.size() <= kMaxBuses &&
            bank.parameters.size() <= kMaxParameters);
    for (const Bus& bus : bank.buses) {
        // Buses refer to parameters by index, and a bus with none passes.
        for (const std::size_t parameter : bus.parameters) require(parameter < bank.parameters.size());
    }
    for (const Sound& sound : bank.sounds) {
        require(sound.bus < bank.buses.size() && sound.voices.size() <= kMaxSoundVoices);
        for (const VoiceSettings& voice : sound.voices) checkVoice(voice);
    }
    for (const Score& score : bank.scores) {
        // A positive step count is also what the checks on firstNote and on the notes below rest
        // on.
        require(score.bus < bank.buses.size() && score.steps > 0);
        const double samples = score.samplesPerStep();
        // Both halves are needed, because infinity is greater than 0 and would pass the second
        // alone.
        require(std::isfinite(samples) && samples > 0);
        for (const Layer& layer : score.layers) {
            if (layer.parameter) require(*layer.parameter < bank.parameters.size());
            checkVoice(layer.instrument);
            // One entry for each step and one to close the last, so that each step has a start and
            // an end in notes. With 4 steps and 3 notes, 0, 2, 2, 3, 3 passes: step 0 has two
            // notes, step 2 has one, the others none.
            require(layer.firstNote.size() == static_cast<std::size_t>(score.steps) + 1);
            for (std::size_t step = 0; step + 1 < layer.firstNote.size(); ++step)
                require(layer.firstNote[step] <= layer.firstNote[step + 1]);
            // As the entries never fall, a last one equal to the number of notes keeps all of them
            // within notes. Calling back() is valid, since the size is at least 2 by now.
            require(layer.firstNote.back() == layer.notes.size());
            for (const Note& note : layer.notes) {
                require(note.step >= 0 && note.step < score.steps && note.lengthSteps >= 1);
            }
        }
    }
    for (const Event& event : bank.events) {
        // The kind decides which list target points into: sounds, scores or states. StopAll needs
        // no target, so its value is left unchecked. A new kind needs its own case here, or its
        // target goes unchecked.
        switch (event.kind) {
        case ActionKind::Play:
        case ActionKind::StartLoop:
        case ActionKind::StopLoop: require(event.target < bank.sounds.size()); break;
        case ActionKind::StartMusic:
        case ActionKind::StopMusic: require(event.target < bank.scores.size()); break;
        case ActionKind::SetState: require(event.target < bank.states.size()); break;
        case ActionKind::StopAll: break;
        }
    }
}

}  // namespace

// The text is only a view of the fuzzer's bytes, which need not end in a zero, so the parser has
// to go by the size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = parseBank(text, "fuzz_bank.json");
    if (const auto* bank = std::get_if<Bank>(&result)) {
        checkBank(*bank);
    } else {
        require(std::get<BankError>(result).message.find("fuzz_bank.json") != std::string_view::npos);
    }
    return 0;
}
