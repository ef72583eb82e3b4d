// The mixer's cost: how many seconds of sound it renders per second of CPU
// (its real-time factor), idle and with the busiest mix the game makes.

#include "engine/sound/mixer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#ifndef QUORVANE_CONTENT_DIR
#error "QUORVANE_CONTENT_DIR must name the content folder"
#endif

namespace {

using namespace quorvane::engine::sound;

std::shared_ptr<const Bank> shippedBank() {
    static const std::shared_ptr<const Bank> bank = [] {
        auto loaded = loadBank(std::string(QUORVANE_CONTENT_DIR) + "/sound_bank.json");
        if (auto* error = std::get_if<BankError>(&loaded)) {
            std::fprintf(stderr, "%s\n", error->message.c_str());
            std::exit(2);
        }
        return std::make_shared<const Bank>(std::move(std::get<Bank>(loaded)));
    }();
    return bank;
}

void send(Mixer& mixer, const char* name) {
    if (const Event* event = mixer.bank().findEvent(name)) mixer.send(commandFor(*event));
}

// Renders in blocks of the given size, as an audio device asks for them;
// one-shots arrive at the rate a hurried player taps.
void renderMix(benchmark::State& state, bool busy) {
    Mixer mixer(shippedBank());
    const auto frames = static_cast<std::size_t>(state.range(0));
    std::vector<float> buffer(2 * frames);
    if (busy) {
        for (const char* name : {"SetC", "Play_QuorvaneBGM", "Play_Storm", "Play_Rain", "Play_Wave", "Play_LastDoor"})
            send(mixer, name);
        mixer.send({Command::Kind::SetParameter, static_cast<std::uint16_t>(*mixer.bank().findParameter(
                                                     "vol_Quorvane_BridgeTop")),
                    100});
    }
    std::size_t rendered = 0;
    std::size_t nextTap = 0;
    for (auto _ : state) {
        if (busy && rendered >= nextTap) {
            send(mixer, "Play_Good");
            send(mixer, "Play_Click");
            nextTap += kSampleRate / 4;
        }
        mixer.render(buffer.data(), frames);
        benchmark::DoNotOptimize(buffer.data());
        rendered += frames;
    }
    // Seconds of sound per second of time: above 1, the mixer keeps up.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(rendered) / kSampleRate, benchmark::Counter::kIsRate);
}

void BM_MixerIdle(benchmark::State& state) { renderMix(state, false); }
void BM_MixerBusiest(benchmark::State& state) { renderMix(state, true); }

BENCHMARK(BM_MixerIdle)->Arg(512);
BENCHMARK(BM_MixerBusiest)->Arg(256)->Arg(512)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
