/*
 * Turns event names and parameter values into mixer commands and sends each one either to the
 * local mixer's queue or to a forwarder. Until useBank() has run, the bank, the mixer and the
 * standing record are null, and posting, setting or rendering returns early. Each command sent is
 * noted in the standing record first, so a mix that starts late can be brought to the same point.
 * One output is chosen after the bank is set; for capture, advanceTo() then renders on the
 * caller's thread, as far as the given time.
 */
#include "engine/sound/sound_system.h"

#include <algorithm>

namespace quorvane::engine::sound {

StandingSound::StandingSound(const Bank& bank)
    : loops_(bank.sounds.size(), false), isLoop_(bank.sounds.size(), false), scores_(bank.scores.size(), false) {
    for (std::size_t i = 0; i < bank.sounds.size(); ++i) isLoop_[i] = bank.sounds[i].loop;
    for (const Parameter& parameter : bank.parameters) parameters_.push_back(parameter.start);
}

// Play leaves no trace, since a one-shot is over by the time a late mix would ask. For loops,
// scores and parameters an index past the end of its list is ignored.
void StandingSound::note(const Command& command) {
    const std::size_t index = command.index;
    switch (command.kind) {
    case Command::Kind::Play: return;
    case Command::Kind::StartLoop:
    case Command::Kind::StopLoop:
        if (index < loops_.size()) loops_[index] = command.kind == Command::Kind::StartLoop;
        return;
    case Command::Kind::StartMusic:
    case Command::Kind::StopMusic:
        if (index < scores_.size()) scores_[index] = command.kind == Command::Kind::StartMusic;
        return;
    case Command::Kind::SetState: state_ = index; return;
    // Only what runs is cleared. The parameters and the music state survive, so music started
    // later still begins in the state last set.
    case Command::Kind::StopAll:
        std::fill(loops_.begin(), loops_.end(), false);
        std::fill(scores_.begin(), scores_.end(), false);
        return;
    case Command::Kind::SetParameter:
        if (index < parameters_.size()) parameters_[index] = command.value;
        return;
    }
}

// Parameters and state come before scores and loops, so whatever starts does so at the right
// loudness and with the right layers. A bank with two parameters, one score and three sounds, one
// of them a loop, gives 2 + 1 + 1 + 1 = 5 commands.
std::vector<Command> StandingSound::standingCommands() const {
    std::vector<Command> commands;
    const auto at = [](std::size_t index) { return static_cast<std::uint16_t>(index); };
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        commands.push_back({Command::Kind::SetParameter, at(i), parameters_[i]});
    commands.push_back({Command::Kind::SetState, at(state_), 0});
    for (std::size_t i = 0; i < scores_.size(); ++i)
        commands.push_back({scores_[i] ? Command::Kind::StartMusic : Command::Kind::StopMusic, at(i), 0});
    // loops_ is indexed by sound, one-shots included, so those are skipped here.
    for (std::size_t i = 0; i < loops_.size(); ++i)
        if (isLoop_[i]) commands.push_back({loops_[i] ? Command::Kind::StartLoop : Command::Kind::StopLoop, at(i), 0});
    return commands;
}

SoundSystem::SoundSystem(Report report) : report_(std::move(report)) {}

SoundSystem::~SoundSystem() = default;

bool SoundSystem::loadBank(const std::filesystem::path& file) {
    auto loaded = sound::loadBank(file);
    if (auto* error = std::get_if<BankError>(&loaded)) {
        report_(error->message + "; the game is silent");
        // Returning before useBank() leaves bank_ as it was: null after a failed first load, which
        // is what the other calls test for.
        return false;
    }
    useBank(std::move(std::get<Bank>(loaded)));
    return true;
}

// The old mixer is destroyed here, so no device may still be rendering a pointer from
// startLiveOutput(). The output falls back to None and has to be started again for the new bank.
void SoundSystem::useBank(Bank bank) {
    bank_ = std::make_shared<const Bank>(std::move(bank));
    mixer_ = std::make_unique<Mixer>(bank_);
    standing_ = std::make_unique<StandingSound>(*bank_);
    output_ = Output::None;
    // Seeding with the start values means that setting a parameter to its start value sends
    // nothing.
    for (std::size_t i = 0; i < bank_->parameters.size(); ++i) sent_[i] = bank_->parameters[i].start;
}

void SoundSystem::reportOnce(std::vector<std::string>& reported, std::string_view name, const std::string& message) {
    if (std::find(reported.begin(), reported.end(), name) != reported.end()) return;
    reported.emplace_back(name);
    report_(message);
}

void SoundSystem::send(const Command& command) {
    standing_->note(command);
    // A forwarded command bypasses the local queue, so mixer_ does not follow along in this mode.
    if (output_ == Output::Forward) {
        forward_->forward(command);
        return;
    }
    // Before an output starts the queue keeps what it can hold, so that a
    // device opened after the scene's start still hears its music; with
    // no output for good, the rest is dropped unseen.
    if (mixer_->send(command) || output_ == Output::None || queueFullReported_) return;
    // The flag is not reset, not even by a new bank, so a stalled device gives one report and not
    // one per command.
    queueFullReported_ = true;
    report_("sound: the mixer's command queue is full (is the audio device stalled?); commands are dropped");
}

void SoundSystem::postEvent(std::string_view event, std::string_view object) {
    if (!bank_) return;  // the bank's own failure has been reported
    const Event* found = bank_->findEvent(event);
    if (!found) {
        reportOnce(unknownEvents_, event,
                   "sound: the bank has no event \"" + std::string(event) + "\"" +
                       (object.empty() ? std::string() : " (posted on " + std::string(object) + ")") +
                       "; it is ignored");
        return;
    }
    send(commandFor(*found));
}

void SoundSystem::setParameter(std::string_view name, float value) {
    if (!bank_) return;
    const auto index = bank_->findParameter(name);
    if (!index) {
        reportOnce(unknownParameters_, name,
                   "sound: the bank has no mix parameter \"" + std::string(name) + "\"; it is ignored");
        return;
    }
    // The same value every frame costs the audio side nothing.
    if (sent_[*index] == value) return;
    sent_[*index] = value;
    send({Command::Kind::SetParameter, static_cast<std::uint16_t>(*index), value});
}

void SoundSystem::sendParameters() {
    for (std::size_t i = 0; i < bank_->parameters.size(); ++i)
        send({Command::Kind::SetParameter, static_cast<std::uint16_t>(i), sent_[i]});
}

Mixer* SoundSystem::startLiveOutput() {
    if (!mixer_) return nullptr;
    // Set before the parameters go out: with the output still None, a queue already full would
    // drop them without a report.
    output_ = Output::Live;
    sendParameters();
    return mixer_.get();
}

// The forwarder is not owned and must outlive its use. Earlier commands are not replayed to it;
// the caller fetches them with standingCommands(). Without a bank the output stays None, even if a
// bank follows.
void SoundSystem::forwardTo(CommandForward& forward) {
    forward_ = &forward;
    if (mixer_) output_ = Output::Forward;
}

std::vector<Command> SoundSystem::standingCommands() const {
    return standing_ ? standing_->standingCommands() : std::vector<Command>{};
}

void SoundSystem::captureTo(PcmSink& sink, std::int64_t nowMicros) {
    sink_ = &sink;
    // Time and frame count restart together, because advanceTo() works out what is due from both.
    captureStart_ = nowMicros;
    framesRendered_ = 0;
    if (!mixer_) return;
    output_ = Output::Capture;
    sendParameters();
}

void SoundSystem::advanceTo(std::int64_t nowMicros) {
    if (output_ != Output::Capture || !sink_) return;
    // Whole samples from the start, so frame lengths that do not divide a
    // sample never add up to drift.
    const std::int64_t due = (nowMicros - captureStart_) * kSampleRate / 1000000;
    // With calls at 16,667 and 33,334 microseconds, 800 and then 1,600 frames are due in total.
    // The first call renders them as blocks of 512 and 288, since the buffer's 1,024 floats hold
    // 512 stereo frames. A time earlier than the last one renders nothing.
    while (framesRendered_ < due) {
        const auto frames = static_cast<std::size_t>(
            std::min<std::int64_t>(due - framesRendered_, static_cast<std::int64_t>(captureBuffer_.size() / 2)));
        mixer_->render(captureBuffer_.data(), frames);
        sink_->write(std::span<const float>(captureBuffer_.data(), 2 * frames));
        framesRendered_ += static_cast<std::int64_t>(frames);
    }
}

}  // namespace quorvane::engine::sound
