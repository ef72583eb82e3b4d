/*
 * Turns queued commands into changes of target and voice state, then renders the mix block by
 * block towards those targets. Each render call first drains the queue; each block then starts
 * waiting one-shots, adds one-shots, loops and scores to per-bus buffers, sums the buses and runs
 * the limiter over the total. Gains mostly exist as a current value and a target, so a command
 * seldom changes loudness itself: the next blocks ramp to it. All timing rests on clock_, which
 * advances only at the end of a block.
 */
#include "engine/sound/mixer.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine::sound {
namespace {

constexpr float kRate = static_cast<float>(kSampleRate);

// Squares the clamped value so that loudness follows the control more evenly: 50 gives 0.25, about
// −12 dB, and 0 gives exact silence, which busTarget's callers test for.
float parameterCurve(float value) {
    const float unit = std::clamp(value, 0.0f, 100.0f) / 100.0f;
    return unit * unit;
}

// The move-towards step: at most step closer, landing exactly on target.
float towards(float value, float target, float step) {
    // Landing exactly matters: without it the value would swing around the target, and the tests
    // for a finished fade rely on reaching 0.
    if (std::fabs(target - value) <= step) return target;
    return value < target ? value + step : value - step;
}

// Adds source, scaled by a gain that moves linearly from g0 to g1, to out.
void addRamped(float* out, const float* source, int frames, float g0, float g1) {
    const float step = (g1 - g0) / static_cast<float>(frames);
    float gain = g0;
    for (int i = 0; i < frames; ++i) {
        // The gain moves before it is used, so the last sample gets g1 and a following block that
        // starts from g1 continues without a repeated step. With g0 = 0, g1 = 1 and 4 frames the
        // gains are 0.25, 0.5, 0.75 and 1.
        gain += step;
        out[i] += source[i] * gain;
    }
}

}  // namespace

// Events never become SetParameter, so the value is left at 0. The target is narrowed to 16 bits,
// and apply checks the resulting index against the bank.
Command commandFor(const Event& event) {
    Command::Kind kind = Command::Kind::Play;
    switch (event.kind) {
    case ActionKind::Play: kind = Command::Kind::Play; break;
    case ActionKind::StartLoop: kind = Command::Kind::StartLoop; break;
    case ActionKind::StopLoop: kind = Command::Kind::StopLoop; break;
    case ActionKind::StartMusic: kind = Command::Kind::StartMusic; break;
    case ActionKind::StopMusic: kind = Command::Kind::StopMusic; break;
    case ActionKind::SetState: kind = Command::Kind::SetState; break;
    case ActionKind::StopAll: kind = Command::Kind::StopAll; break;
    }
    return {kind, static_cast<std::uint16_t>(event.target), 0};
}

Mixer::Mixer(std::shared_ptr<const Bank> bank) : bank_(std::move(bank)) {
    for (std::size_t i = 0; i < bank_->parameters.size(); ++i) curve_[i] = parameterCurve(bank_->parameters[i].start);
    // Loops, last plays and scores are indexed by the same numbers as the bank's own lists, so
    // these sizes must match the bank for the mixer's life.
    loops_.resize(bank_->sounds.size());
    lastPlays_.resize(bank_->sounds.size());
    scores_.resize(bank_->scores.size());
    for (std::size_t s = 0; s < bank_->scores.size(); ++s) {
        scores_[s].layers.resize(bank_->scores[s].layers.size());
        for (std::size_t l = 0; l < scores_[s].layers.size(); ++l)
            scores_[s].layers[l].voices.resize(bank_->scores[s].layers[l].voices);
    }
    // Starts each bus at its target, or the first block would fade it in from 0. It needs curve_
    // filled above.
    for (std::size_t b = 0; b < bank_->buses.size(); ++b) busGain_[b] = busTarget(b);
}

// The gains multiply, so a single parameter at 0 silences the bus whatever the others are.
float Mixer::busTarget(std::size_t bus) const {
    const Bus& definition = bank_->buses[bus];
    float gain = definition.gain;
    for (std::size_t parameter : definition.parameters) gain *= curve_[parameter];
    return gain;
}

float Mixer::layerTarget(const Layer& layer) const {
    // Bit n of the mask stands for state n: in state 2 a layer needs the bit of value 4. A layer
    // outside the state gets target 0 and fades out instead of being cut.
    if ((layer.stateMask & (1u << state_)) == 0) return 0;
    return layer.gain * (layer.parameter ? curve_[*layer.parameter] : 1.0f);
}

void Mixer::apply(const Command& command) {
    const std::size_t index = command.index;
    switch (command.kind) {
    case Command::Kind::Play:
        if (index >= bank_->sounds.size()) return;
        // Asks for the target, not busGain_, so a bus still ramping up from silence already counts
        // as audible, and one on its way to 0 counts as silent.
        if (busTarget(bank_->sounds[index].bus) > 0) {
            play(index);
            return;
        }
        // Takes the first free slot; when all are in use the play is dropped.
        for (Waiting& waiting : waiting_)
            if (!waiting.used) {
                waiting = {true, index, clock_};
                return;
            }
        return;
    case Command::Kind::StartLoop: {
        if (index >= loops_.size()) return;
        LoopSlot& loop = loops_[index];
        // A loop that is still fading out keeps its voices and its fade, so starting it again only
        // turns it back up from the present level.
        if (!loop.running) {
            const Sound& sound = bank_->sounds[index];
            for (std::size_t v = 0; v < sound.voices.size(); ++v)
                loop.voices[v].start(sound.voices[v], 0, -1.0f, seed());
            loop.running = true;
            loop.fade = 0;
        }
        loop.target = 1;
        return;
    }
    case Command::Kind::StopLoop:
        // Only the target moves here; renderBlock carries out the fade and then stops the voices.
        if (index < loops_.size()) loops_[index].target = 0;
        return;
    case Command::Kind::StartMusic: {
        if (index >= scores_.size()) return;
        ScoreState& score = scores_[index];
        // Set before the playing test, so starting a score during its fade-out brings it back up
        // at its current position instead of restarting it.
        score.target = 1;
        if (score.playing) return;
        score.playing = true;
        // A fresh start has no fade-in: the score and its layers begin at their full targets, and
        // nextStepAt 0 makes the first step sound in the first block rendered.
        score.fade = 1;
        score.position = 0;
        score.nextStepAt = 0;
        score.step = 0;
        for (std::size_t l = 0; l < score.layers.size(); ++l)
            score.layers[l].gain = layerTarget(bank_->scores[index].layers[l]);
        return;
    }
    case Command::Kind::StopMusic:
        if (index < scores_.size()) scores_[index].target = 0;
        return;
    case Command::Kind::SetState:
        if (index < bank_->states.size()) state_ = index;
        return;
    case Command::Kind::StopAll:
        // Voices fade themselves out and stay active meanwhile, so renderBlock goes on rendering
        // them. Clearing running and playing at once means that a later start begins afresh and
        // that no further score steps are triggered.
        for (OneShot& slot : oneShots_) slot.voice.fadeOut();
        for (Waiting& waiting : waiting_) waiting.used = false;
        for (LoopSlot& loop : loops_) {
            loop.running = false;
            loop.target = 0;
            for (Voice& voice : loop.voices) voice.fadeOut();
        }
        for (ScoreState& score : scores_) {
            score.playing = false;
            score.target = 0;
            for (LayerState& layer : score.layers)
                for (Voice& voice : layer.voices) voice.fadeOut();
        }
        return;
    case Command::Kind::SetParameter:
        if (index < bank_->parameters.size()) {
            const float curve = parameterCurve(command.value);
            // Sending the same value again does not count as a change, so it cannot hold back the
            // one-shots that wait for the level to settle.
            if (curve != curve_[index]) changedAt_[index] = clock_;
            curve_[index] = curve;
        }
        return;
    }
}

// Either strengthens a play of this sound that has only just begun, or starts a new one, which
// takes one voice for each entry in sound.voices under a shared instance number.
void Mixer::play(std::size_t index) {
    const Sound& sound = bank_->sounds[index];
    LastPlay& last = lastPlays_[index];
    bool lastSounds = false;
    for (const OneShot& slot : oneShots_)
        lastSounds = lastSounds || (slot.voice.active() && slot.instance == last.instance);
    if (lastSounds && clock_ - last.at < static_cast<std::int64_t>(kRepeatSeconds * kRate)) {
        // The boost goes 1, 1.122, 1.259, 1.412 and then stays at 1.413. Scaling by the ratio of
        // new to old boost keeps the random level already in slot.gain, and renderedGain is left
        // alone so that the next block ramps up.
        const float boost = std::min(kMaxRepeatGain, last.boost * kRepeatGain);
        for (OneShot& slot : oneShots_)
            if (slot.instance == last.instance) slot.gain *= boost / last.boost;
        last.boost = boost;
        return;
    }

    // At most kMaxInstances at once: the oldest play of this sound gives way.
    std::array<std::uint64_t, kOneShotVoices> playing{};
    // Counts distinct instances, not voices: a play with three voices fills three slots but counts
    // once. The array has room for one instance per slot, so it cannot overflow.
    std::size_t count = 0;
    for (const OneShot& slot : oneShots_) {
        if (!slot.voice.active() || slot.sound != index) continue;
        if (std::find(playing.begin(), playing.begin() + static_cast<std::ptrdiff_t>(count), slot.instance) ==
            playing.begin() + static_cast<std::ptrdiff_t>(count))
            playing[count++] = slot.instance;
    }
    if (count >= static_cast<std::size_t>(kMaxInstances)) {
        // Instance numbers only rise, so the smallest is the earliest play.
        const std::uint64_t oldest =
            *std::min_element(playing.begin(), playing.begin() + static_cast<std::ptrdiff_t>(count));
        for (OneShot& slot : oneShots_)
            if (slot.instance == oldest) slot.voice.fadeOut();
    }

    // Pitch and level are drawn once per play, so all its voices shift together. A varyCents of
    // 100 gives factors from about 0.944 to 1.059, and a varyDecibels of 6 gives levels from about
    // 0.5 to 2.
    const float pitch = sound.varyCents > 0 ? std::exp2(randomUnit() * sound.varyCents / 1200.0f) : 1.0f;
    const float level = sound.varyDecibels > 0 ? std::pow(10.0f, randomUnit() * sound.varyDecibels / 20.0f) : 1.0f;
    const std::uint64_t instance = ++instances_;
    for (const VoiceSettings& settings : sound.voices) {
        OneShot* slot = &oneShots_[0];
        for (OneShot& candidate : oneShots_) {
            if (!candidate.voice.active()) {
                slot = &candidate;
                break;
            }
            // With no free voice, the one started longest ago is taken over, whichever sound it
            // belongs to.
            if (candidate.order < slot->order) slot = &candidate;
        }
        slot->voice.start(settings, 0, settings.length > 0 ? settings.length : -1.0f, seed(), pitch);
        slot->bus = sound.bus;
        slot->order = ++order_;
        slot->instance = instance;
        slot->sound = index;
        // Both are set, or the first block would ramp from the level of the slot's previous user.
        slot->gain = slot->renderedGain = level;
    }
    last = {clock_, instance, 1};
}

// The newest change among the bus's parameters, or 0 if none has changed.
std::int64_t Mixer::lastChange(std::size_t bus) const {
    std::int64_t latest = 0;
    for (std::size_t parameter : bank_->buses[bus].parameters) latest = std::max(latest, changedAt_[parameter]);
    return latest;
}

// Runs once a block. A waiting play is dropped if its bus is still silent after 0.1 s, and is
// played when the bus is audible and its parameters have rested for 0.05 s, 2400 frames at 48 kHz.
// The 1.2 s limit, counted from posting, lets it play even while a parameter keeps moving.
void Mixer::startWaiting() {
    for (Waiting& waiting : waiting_) {
        if (!waiting.used) continue;
        const std::size_t bus = bank_->sounds[waiting.sound].bus;
        const std::int64_t waited = clock_ - waiting.postedAt;
        if (busTarget(bus) <= 0) {
            if (waited > static_cast<std::int64_t>(kSilentWaitSeconds * kRate)) waiting.used = false;
            continue;
        }
        const bool settled = clock_ - lastChange(bus) >= static_cast<std::int64_t>(kSettleSeconds * kRate);
        if (settled || waited >= static_cast<std::int64_t>(kMaxWaitSeconds * kRate)) {
            waiting.used = false;
            play(waiting.sound);
        }
    }
}

void Mixer::render(float* interleaved, std::size_t frames) {
    Command command;
    while (queue_.pop(command)) apply(command);
    std::size_t done = 0;
    while (done < frames) {
        // The bus and scratch buffers hold kBlockFrames, so no block may be longer. Commands are
        // not read again between blocks of one call.
        const int count = static_cast<int>(std::min<std::size_t>(kBlockFrames, frames - done));
        renderBlock(interleaved + 2 * done, count);
        done += static_cast<std::size_t>(count);
    }
}

// Starts the notes of the current step and moves on to the next, wrapping at the end so that the
// score repeats.
void Mixer::triggerStep(std::size_t index) {
    const Score& score = bank_->scores[index];
    ScoreState& state = scores_[index];
    const auto step = static_cast<std::size_t>(state.step);
    const float stepSeconds = static_cast<float>(score.samplesPerStep()) / kRate;
    for (std::size_t l = 0; l < score.layers.size(); ++l) {
        const Layer& layer = score.layers[l];
        LayerState& layerState = state.layers[l];
        // A silent layer that is about to fade in has a positive target, so its notes already
        // start; only layers that are silent and staying so are skipped.
        if (layerState.gain <= 0 && layerTarget(layer) <= 0) continue;
        // firstNote holds running offsets and needs an entry after the last step. With offsets 0,
        // 2, 2, step 0 plays notes 0 and 1, and step 1 plays none.
        for (std::size_t n = layer.firstNote[step]; n < layer.firstNote[step + 1]; ++n) {
            const Note& note = layer.notes[n];
            // A free voice if there is one, else the next in turn.
            Voice* voice = nullptr;
            for (Voice& candidate : layerState.voices)
                if (!candidate.active()) {
                    voice = &candidate;
                    break;
                }
            if (!voice) {
                voice = &layerState.voices[layerState.nextVoice];
                layerState.nextVoice = (layerState.nextVoice + 1) % layerState.voices.size();
            }
            // Seeded by place in the score, so the music is the same whatever
            // else plays.
            const auto place = static_cast<std::uint32_t>(state.position) * 2654435761u + static_cast<std::uint32_t>(n);
            voice->start(layer.instrument, note.frequency,
                         static_cast<float>(note.lengthSteps) * stepSeconds * layer.legato, place);
        }
    }
    state.step = (state.step + 1) % score.steps;
}

// Splits the block at step boundaries, so notes start on their own frame and not at the next
// block.
void Mixer::renderScore(std::size_t index, int frames) {
    const Score& score = bank_->scores[index];
    ScoreState& state = scores_[index];
    float* busLeft = busLeft_[score.bus].data();
    float* busRight = busRight_[score.bus].data();
    const float layerSpeed = 1.0f / (score.layerFade * kRate);
    const float fadeSpeed = 1.0f / (score.fadeOut * kRate);
    int done = 0;
    while (done < frames) {
        int count = frames - done;
        if (state.playing) {
            // samplesPerStep must be positive, or this loop would not end. Adding it up in a
            // double keeps fractions: steps of 5512.5 frames fall due at 0, 5512.5 and 11025, and
            // start on frames 0, 5513 and 11025.
            while (static_cast<double>(state.position) >= state.nextStepAt) {
                triggerStep(index);
                state.nextStepAt += score.samplesPerStep();
            }
            const double untilStep = std::ceil(state.nextStepAt - static_cast<double>(state.position));
            count = std::min(count, std::max(1, static_cast<int>(untilStep)));
        }
        const float fade0 = state.fade;
        const float fade1 = towards(state.fade, state.target, fadeSpeed * static_cast<float>(count));
        for (std::size_t l = 0; l < score.layers.size(); ++l) {
            LayerState& layer = state.layers[l];
            const float g0 = layer.gain;
            const float g1 = towards(g0, layerTarget(score.layers[l]), layerSpeed * static_cast<float>(count));
            // Updated before the test for active voices, so a layer between notes still fades on
            // time.
            layer.gain = g1;
            bool any = false;
            for (const Voice& voice : layer.voices) any = any || voice.active();
            if (!any) continue;
            std::fill_n(scratchLeft_.begin(), count, 0.0f);
            std::fill_n(scratchRight_.begin(), count, 0.0f);
            for (Voice& voice : layer.voices)
                if (voice.active()) voice.render(scratchLeft_.data(), scratchRight_.data(), count, 1.0f);
            // The voices render from the start of the scratch buffers, while the sum goes in at
            // done, the place of this part within the block.
            addRamped(busLeft + done, scratchLeft_.data(), count, g0 * fade0, g1 * fade1);
            addRamped(busRight + done, scratchRight_.data(), count, g0 * fade0, g1 * fade1);
            // The layer was silent from end to end of this part, so stopping its voices makes no
            // click and frees them.
            if (g1 <= 0 && g0 <= 0)
                for (Voice& voice : layer.voices) voice.stop();
        }
        state.fade = fade1;
        if (state.playing && state.fade <= 0 && state.target <= 0) {
            state.playing = false;
            for (LayerState& layer : state.layers)
                for (Voice& voice : layer.voices) voice.stop();
        }
        state.position += count;
        done += count;
    }
}

void Mixer::renderBlock(float* interleaved, int frames) {
    const std::size_t buses = bank_->buses.size();
    for (std::size_t b = 0; b < buses; ++b) {
        std::fill_n(busLeft_[b].begin(), frames, 0.0f);
        std::fill_n(busRight_[b].begin(), frames, 0.0f);
    }

    // Comes before the one-shots are rendered, so a play released now is heard in this very block.
    startWaiting();
    for (OneShot& slot : oneShots_) {
        if (!slot.voice.active()) continue;
        // At a steady level the voice goes straight to its bus. A boosted one takes the way
        // through scratch, as the jump in gain would otherwise click.
        if (slot.gain == slot.renderedGain) {
            slot.voice.render(busLeft_[slot.bus].data(), busRight_[slot.bus].data(), frames, slot.gain);
            continue;
        }
        std::fill_n(scratchLeft_.begin(), frames, 0.0f);
        std::fill_n(scratchRight_.begin(), frames, 0.0f);
        slot.voice.render(scratchLeft_.data(), scratchRight_.data(), frames, 1.0f);
        addRamped(busLeft_[slot.bus].data(), scratchLeft_.data(), frames, slot.renderedGain, slot.gain);
        addRamped(busRight_[slot.bus].data(), scratchRight_.data(), frames, slot.renderedGain, slot.gain);
        slot.renderedGain = slot.gain;
    }

    for (std::size_t s = 0; s < loops_.size(); ++s) {
        LoopSlot& loop = loops_[s];
        bool any = false;
        for (const Voice& voice : loop.voices) any = any || voice.active();
        if (!any) {
            // Voices that have all ended by themselves also clear running, so the next StartLoop
            // starts them again.
            loop.running = false;
            continue;
        }
        const Sound& sound = bank_->sounds[s];
        // Speed is the change of fade per frame: a fadeIn of 0.5 s at 48 kHz takes 24000 frames
        // from 0 to 1, and proportionally less from partway.
        const float speed = (loop.target > loop.fade ? 1.0f / sound.fadeIn : 1.0f / sound.fadeOut) / kRate;
        const float fade0 = loop.fade;
        const float fade1 = towards(fade0, loop.target, speed * static_cast<float>(frames));
        std::fill_n(scratchLeft_.begin(), frames, 0.0f);
        std::fill_n(scratchRight_.begin(), frames, 0.0f);
        for (Voice& voice : loop.voices)
            if (voice.active()) voice.render(scratchLeft_.data(), scratchRight_.data(), frames, 1.0f);
        addRamped(busLeft_[sound.bus].data(), scratchLeft_.data(), frames, fade0, fade1);
        addRamped(busRight_[sound.bus].data(), scratchRight_.data(), frames, fade0, fade1);
        loop.fade = fade1;
        if (loop.fade <= 0 && loop.target <= 0) {
            for (Voice& voice : loop.voices) voice.stop();
            loop.running = false;
        }
    }

    for (std::size_t s = 0; s < scores_.size(); ++s) {
        ScoreState& score = scores_[s];
        // Voices can outlast playing after StopAll; they need rendering until their own fade is
        // over.
        bool any = score.playing;
        for (const LayerState& layer : score.layers)
            for (const Voice& voice : layer.voices) any = any || voice.active();
        if (any) renderScore(s, frames);
    }

    std::fill_n(interleaved, 2 * frames, 0.0f);
    for (std::size_t b = 0; b < buses; ++b) {
        const float g0 = busGain_[b];
        // Parameter changes reach the bus here, spread over one block from the gain at which the
        // last one ended.
        const float g1 = busTarget(b);
        const float step = (g1 - g0) / static_cast<float>(frames);
        float gain = g0;
        for (int i = 0; i < frames; ++i) {
            gain += step;
            interleaved[2 * i] += busLeft_[b][static_cast<std::size_t>(i)] * gain;
            interleaved[2 * i + 1] += busRight_[b][static_cast<std::size_t>(i)] * gain;
        }
        busGain_[b] = g1;
    }
    // Works on the sum of all buses, since peaks can add up across them, and must see every block
    // in order because it carries its delay and gain from one to the next.
    limiter_.process(interleaved, frames);
    clock_ += frames;
}

}  // namespace quorvane::engine::sound
