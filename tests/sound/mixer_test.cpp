/*
 * Plays events of the shipped sound bank into float buffers and judges the result by peak, RMS,
 * loudness or exact equality, so no audio device is needed. Most tests post events and set
 * parameters on a Mix, then call render, which moves virtual time on and returns that stretch as
 * interleaved stereo. Posts made between two renders fall in the same frame, and a render whose
 * result is dropped only lets time pass. Others drive the Mixer, its command queue or the
 * SoundSystem directly, to check allocation, ordering and forwarding. The replaced operator new
 * and delete serve the whole test program, but count only on a thread that has switched counting
 * on.
 */
#include "engine/sound/mixer.h"
#include "tests/sound/sound_test_support.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// Counts the allocations of the thread that asks, to show the audio side
// makes none.
namespace {
// Per thread, so allocations made elsewhere in the process while one thread counts are left out.
thread_local bool gCounting = false;
std::atomic<int> gAllocations{0};
}  // namespace

// Replaces the global operator for the whole program; the default array form calls it too, so a
// growing vector is counted. malloc may return null for zero bytes, which would look like
// exhaustion here, hence the request for at least 1.
void* operator new(std::size_t size) {
    if (gCounting) ++gAllocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Optimising builds see a new inlined into a delete and take the malloc
// behind it for a mismatch; here the pair is matched by construction.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
// The sized form must free the same way, since the memory came from the same malloc.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace quorvane::engine::sound {
namespace {

using testing::Mix;
using testing::peak;
using testing::rms;
using testing::rmsOfDifference;
using testing::shippedBank;

// Cuts a window out of interleaved stereo, in seconds. The end is clamped to what was rendered but
// the start is not: it must lie within the samples, because the length is an unsigned difference.
// At 48000 frames a second, 0.2 to 0.3 s is samples 19200 to 28800.
std::span<const float> seconds(const std::vector<float>& samples, double from, double to) {
    const auto begin = static_cast<std::size_t>(from * kSampleRate) * 2;
    const auto end = std::min(samples.size(), static_cast<std::size_t>(to * kSampleRate) * 2);
    return std::span<const float>(samples).subspan(begin, end - begin);
}

TEST(SoundMix, AClickIsAudible) {
    Mix mix;
    EXPECT_EQ(peak(mix.render(0.1)), 0.0f) << "nothing plays before an event";
    mix.post("Play_Click");
    const auto click = mix.render(0.1);
    // Measured over the first 30 ms only; the silence after the click would pull down an average
    // over the whole tenth of a second.
    EXPECT_GT(rms(seconds(click, 0, 0.03)), 0.02) << "the click is too quiet to hear";
    EXPECT_EQ(peak(mix.render(0.1)), 0.0f) << "the click is over within a tenth of a second";
}

TEST(SoundMix, WhatIsPostedBeforeTheOutputStartsIsHeardOnceItDoes) {
    // A device may open only after the scene's start has posted its music.
    SoundSystem system([](const std::string& message) { ADD_FAILURE() << message; });
    system.useBank(shippedBank());
    system.postEvent("SetA");
    system.postEvent("Play_QuorvaneBGM");
    system.setParameter("vol_Quorvane_MasterBGM", 50);
    testing::CaptureSink sink;
    // The sink is attached only after the events and the parameter were sent, and that order is
    // the case under test: the commands have to wait until there is an output.
    system.captureTo(sink, 0);
    system.advanceTo(1000000);
    EXPECT_GT(rms(sink.samples), 0.005) << "the music posted before the output started is not heard";
}

TEST(SoundMix, EveryOneShotIsHeardEndsSoonAndDoesNotClip) {
    for (const Event& event : shippedBank().events) {
        if (event.kind != ActionKind::Play) continue;
        // A fresh mix for each event, so no tail of the sound before can lift the peak or break
        // the silence expected after 3 s.
        Mix mix;
        mix.post(event.name);
        const auto sound = mix.render(4);
        EXPECT_GT(peak(seconds(sound, 0, 3)), 0.05f) << event.name << " is too quiet";
        EXPECT_LT(peak(sound), 0.95f) << event.name << " comes near clipping";
        EXPECT_EQ(peak(seconds(sound, 3, 4)), 0.0f) << event.name << " still sounds after 3 s";
    }
}

TEST(SoundMix, EffectsAtZeroSilenceEffectsAndWeatherButNotMusic) {
    // Both runs pass through the same calls up to the effects, so the returned two seconds cover
    // the same stretch of music and can be compared sample by sample.
    const auto run = [](bool withEffects) {
        Mix mix;
        mix.post("SetA");
        mix.post("Play_QuorvaneBGM");
        mix.set("vol_Quorvane_MasterSE", 0);
        mix.render(0.5);
        if (withEffects) {
            mix.post("Play_Click");
            mix.post("Play_Good");
            mix.post("Play_Rain");
        }
        return mix.render(2);
    };
    const auto musicOnly = run(false);
    const auto withEffects = run(true);
    EXPECT_GT(rms(musicOnly), 0.01) << "the music plays with the effects off";
    // Exact equality, not a threshold: a single sample of difference means an effect leaked
    // through, or that posting one disturbed the music.
    EXPECT_EQ(musicOnly, withEffects) << "an effect or the weather was heard with vol_Quorvane_MasterSE at 0";

    // Shows that the event does make a sound at the full level; otherwise the equality above could
    // hold for a sound that is silent anyway.
    Mix effects;
    effects.post("Play_Good");
    EXPECT_GT(rms(effects.render(0.5)), 0.01) << "with the effects at 100 the same event is heard";
}

TEST(SoundMix, TheWeatherLoopFollowsItsParameter) {
    Mix mix;
    mix.post("Play_Rain");
    mix.render(2);  // past the fade-in
    const double full = rms(mix.render(2));
    mix.set("vol_Quorvane_Weather", 50);
    // The tenth of a second after each change is dropped, so the transition to the new level stays
    // out of the measured two seconds.
    mix.render(0.1);
    const double half = rms(mix.render(2));
    mix.set("vol_Quorvane_Weather", 0);
    mix.render(0.1);
    const double off = rms(mix.render(2));
    EXPECT_GT(full, 0.01) << "the rain is heard";
    // Together with the next check this holds the half setting between a tenth and a half of the
    // full RMS, about 20 to 6 dB down.
    EXPECT_LT(half, full * 0.5) << "at 50 the rain is clearly quieter";
    EXPECT_GT(half, full * 0.1) << "at 50 the rain is still heard";
    EXPECT_EQ(off, 0.0) << "at 0 the rain is silent";
    mix.set("vol_Quorvane_Weather", 100);
    mix.render(0.1);
    // The tolerance is wide because this is a later stretch of a noisy loop, not a repeat of the
    // samples measured first.
    EXPECT_NEAR(rms(mix.render(2)), full, full * 0.3) << "the loop runs on and comes back";
}

TEST(SoundMix, LoopsStartOnceRunTogetherAndStopWithAFade) {
    // The starts are posted in the same frame; a second voice, or a restart that used up more
    // noise, would break the exact equality.
    const auto rain = [](int starts) {
        Mix mix;
        for (int i = 0; i < starts; ++i) mix.post("Play_Rain");
        return mix.render(3);
    };
    EXPECT_EQ(rain(1), rain(2)) << "a second start of a running loop changes nothing";

    Mix mix;
    mix.post("Play_Rain");
    mix.post("Play_Wave");
    mix.render(3);
    const double both = rms(mix.render(2));
    mix.post("Stop_Rain");
    // Two seconds let the rain's fade finish, so the next render measures the waves alone.
    mix.render(2);
    const double wave = rms(mix.render(2));
    EXPECT_GT(wave, 0.005) << "stopping the rain leaves the waves";
    EXPECT_GT(both, wave) << "the rain played beside the waves";
    mix.post("Stop_Wave");
    const auto fading = mix.render(0.3);
    // The window begins 0.2 s after the stop, when a loop cut off at once would already give
    // zeros.
    EXPECT_GT(rms(seconds(fading, 0.2, 0.3)), 0.0) << "a loop fades out rather than stopping dead";
    mix.render(2);
    EXPECT_EQ(peak(mix.render(1)), 0.0f) << "after its fade a stopped loop is silent";
}

TEST(SoundMix, AllStopSilencesEverything) {
    Mix mix;
    mix.post("SetC");
    mix.post("Play_QuorvaneBGM");
    mix.set("vol_Quorvane_BridgeTop", 100);
    mix.post("Play_Storm");
    mix.post("Play_LastDoor");
    mix.post("Play_Mixer");
    mix.render(1.5);
    // The clear music and a one-shot join the running music, loops and long sound just before the
    // stop, so it meets each kind of sound at once, some of it only just begun.
    mix.post("Play_ClearBGM");
    mix.post("Play_Good");
    ASSERT_GT(rms(mix.render(0.2)), 0.01);
    mix.post("All_Stop");
    // Allows 20 ms for the sound to be taken down; from there on each sample must be exactly zero.
    mix.render(0.02);
    EXPECT_EQ(peak(mix.render(3)), 0.0f) << "something sounded after All_Stop";

    mix.post("Play_QuorvaneBGM");
    // The stop must not leave the mixer muted: a new start has to sound without any other call.
    EXPECT_GT(rms(mix.render(1)), 0.01) << "the music starts again after All_Stop";
}

TEST(SoundMix, SetBAndSetCChangeTheMusic) {
    // Renders two seconds in state A, then posts the given states in one frame and renders ten
    // more, returning all twelve seconds. With no states it gives the unchanged music to compare
    // with.
    const auto music = [](std::vector<const char*> states) {
        Mix mix;
        mix.post("SetA");
        mix.post("Play_QuorvaneBGM");
        std::vector<float> all = mix.render(2);
        for (const char* state : states) mix.post(state);
        const auto rest = mix.render(10);
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const auto a = music({});
    const auto b = music({"SetB"});
    const auto c = music({"SetB", "SetC"});
    EXPECT_GT(rms(seconds(a, 0, 12)), 0.01) << "state A has music";
    // Identical opening seconds show that the runs are repeatable, so the differences measured
    // later come from the states and not from chance.
    EXPECT_EQ(rmsOfDifference(seconds(a, 0, 2), seconds(b, 0, 2)), 0.0) << "before SetB the music is the same";
    const double base = rms(seconds(a, 6, 12));
    // Compared from second 6, four seconds after the change was posted, which gives the music time
    // to take it up. The limit is a share of state A's own RMS, so it does not depend on how loud
    // the music is.
    EXPECT_GT(rmsOfDifference(seconds(a, 6, 12), seconds(b, 6, 12)), 0.3 * base) << "SetB did not change the music";
    EXPECT_GT(rmsOfDifference(seconds(b, 6, 12), seconds(c, 6, 12)), 0.2 * base) << "SetC did not change the music";
}

TEST(SoundMix, TheBridgeTopParameterRaisesAMusicLayer) {
    const auto music = [](float bridgeTop) {
        Mix mix;
        mix.post("Play_QuorvaneBGM");
        mix.set("vol_Quorvane_BridgeTop", bridgeTop);
        return mix.render(8);
    };
    const auto without = music(0);
    // Both runs set the parameter explicitly and differ in nothing else, so the difference is the
    // layer's own sound.
    const auto with = music(100);
    EXPECT_GT(rmsOfDifference(seconds(without, 4, 8), seconds(with, 4, 8)), 0.1 * rms(seconds(without, 4, 8)));
}

TEST(SoundMix, MusicStopsWithAFadeAndTheClearMusicIsApart) {
    Mix mix;
    mix.post("Play_QuorvaneBGM");
    mix.render(1);
    mix.post("Stop_QuorvaneBGM");
    mix.post("Play_ClearBGM");
    mix.set("vol_Quorvane_StageBGM", 0);  // the room music's own level; the clear music does not follow it
    // Three seconds pass unheard so that the room music's fade is over; what is measured next can
    // only be the clear music.
    mix.render(3);
    EXPECT_GT(rms(mix.render(2)), 0.01) << "the clear music plays";
    mix.set("vol_Quorvane_MasterBGM", 0);
    mix.render(0.1);
    EXPECT_EQ(peak(mix.render(1)), 0.0f) << "the master music level takes all music down";
}

TEST(SoundMix, VirtualTimeRendersWholeSamplesWithoutDrift) {
    Mix mix;
    std::size_t frames = 0;
    // At 48000 frames a second, 1/7 s is 6857.14 frames. Dropping the fraction each time would
    // lose 10 frames over the 70 renders, far past the tolerance of 1, so the remainder has to be
    // carried along.
    for (int i = 0; i < 70; ++i) frames += mix.render(1.0 / 7.0).size() / 2;
    // Frames of 1/7 s do not last a whole number of samples; together
    // they still make 10 s.
    EXPECT_NEAR(static_cast<double>(frames), 10.0 * kSampleRate, 1.0);
    // The count runs on from the first loop, so a change of frame length must not lose the carried
    // remainder either.
    for (int i = 0; i < 600; ++i) frames += mix.render(1.0 / 60.0).size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), 20.0 * kSampleRate, 1.0);
}

TEST(SoundMixer, RenderingAllocatesNothing) {
    const Bank& bank = shippedBank();
    auto shared = std::make_shared<const Bank>(bank);
    Mixer mixer(shared);
    // Allocated before counting begins; 512 frames of two channels.
    std::vector<float> buffer(2 * 512);
    // A failed assertion leaves only this lambda, not the test, so the loops below go on after it.
    const auto send = [&](const char* name) {
        const Event* event = bank.findEvent(name);
        ASSERT_NE(event, nullptr) << name;
        ASSERT_TRUE(mixer.send(commandFor(*event)));
    };
    gAllocations = 0;
    // Counting covers the sends as well as the renders, since both happen between the two
    // switches. It goes off before the expectation, so whatever the test framework allocates is
    // not counted.
    gCounting = true;
    for (const char* name : {"SetC", "Play_QuorvaneBGM", "Play_Rain", "Play_Wave", "Play_LastDoor"}) send(name);
    // 400 blocks of 512 frames are 204800, about 4.3 s at 48 kHz. A one-shot starts every 20
    // blocks, so voices begin and end throughout, and half way All_Stop follows one in the same
    // block.
    for (int block = 0; block < 400; ++block) {
        if (block % 20 == 0) send("Play_Good");
        if (block == 200) send("All_Stop");
        mixer.render(buffer.data(), 512);
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0) << "the mixer allocated while rendering";
}

TEST(SoundMixer, TheQueueHandsOverEveryCommandInOrderAcrossThreads) {
    // The queue is tiny beside the 200000 commands, so it wraps round thousands of times and both
    // its full and its empty case can come up. It takes one pushing and one popping thread, as
    // used here.
    SpscQueue<Command, 64> queue;
    constexpr int kCount = 200000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            // The 16-bit field repeats after 65536 commands, so the order is checked by the float
            // instead: whole numbers up to 200000 are exact in it, being below 2^24.
            const Command command{Command::Kind::SetParameter, static_cast<std::uint16_t>(i & 0xffff),
                                  static_cast<float>(i)};
            while (!queue.push(command)) std::this_thread::yield();
        }
    });
    int expected = 0;
    bool inOrder = true;
    Command command;
    while (expected < kCount) {
        // An empty queue is no error; the consumer simply tries again, as the producer does when
        // the queue is full.
        if (!queue.pop(command)) continue;
        inOrder = inOrder && command.value == static_cast<float>(expected);
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder) << "a command was lost, doubled or reordered";
    // Asked after the join, when nothing more can be pushed: an extra command still waiting would
    // be a doubled one.
    EXPECT_FALSE(queue.pop(command));
}

}  // namespace
}  // namespace quorvane::engine::sound

namespace quorvane::engine::sound {
namespace {

using testing::loudness;
using testing::phoneSpeaker;
using testing::truePeakDb;

// Posts the events together in the first frame, drops the first skip seconds and returns the next
// length seconds, so that fade-ins and openings do not weigh on the loudness.
std::vector<float> renderAfter(std::initializer_list<const char*> events, double skip, double length) {
    Mix mix;
    for (const char* event : events) mix.post(event);
    mix.render(skip);
    return mix.render(length);
}

// Every one-shot of the bank in turn, two seconds each: the effects as a
// walkthrough hears them.
std::vector<float> everyEffect() {
    // One mix for the whole row, so a tail longer than two seconds runs on under the next effect.
    Mix mix;
    std::vector<float> all;
    for (const Event& event : shippedBank().events) {
        if (event.kind != ActionKind::Play) continue;
        mix.post(event.name);
        const auto part = mix.render(2);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(SoundLoudness, MusicDroneAndEffectsKeepTheirBalanceFullRangeAndOnAPhoneSpeaker) {
    const auto effects = everyEffect();
    // The effects are the yardstick: each piece of music below is held to within 3 LU of them,
    // once full range and once through the speaker model.
    const double effectsFull = loudness(effects);
    const double effectsPhone = loudness(phoneSpeaker(effects));
    EXPECT_LT(effectsFull - effectsPhone, 2.0) << "the effects are made to carry on a small speaker";
    const struct {
        const char* what;
        std::vector<float> pcm;
    } kRenders[] = {
        {"the room's music in its first state", renderAfter({"SetA", "Play_QuorvaneBGM"}, 1, 22)},
        {"the room's music in its last state", renderAfter({"SetC", "Play_QuorvaneBGM"}, 3, 22)},
        {"the last door's drone", renderAfter({"Play_LastDoor"}, 3, 10)},
        {"the escape's music", renderAfter({"Play_ClearBGM"}, 0.5, 9)},
    };
    for (const auto& render : kRenders) {
        const double full = loudness(render.pcm);
        const double phone = loudness(phoneSpeaker(render.pcm));
        EXPECT_NEAR(full, effectsFull, 3.0) << render.what << " against the effects, full range (LUFS)";
        EXPECT_NEAR(phone, effectsPhone, 3.0) << render.what << " against the effects through a phone's speaker";
        // A separate limit on what the speaker takes away: both levels could stay within 3 LU of
        // the effects while the piece itself lost up to 6 LU or more.
        EXPECT_LT(full - phone, 4.5) << render.what << " loses too much on a phone's speaker (LU)";
    }
}

TEST(SoundPeaks, PilesOfSoundStayUnderMinusOneDbTruePeak) {
    std::vector<std::string> everyOneShot;
    for (const Event& event : shippedBank().events)
        if (event.kind == ActionKind::Play) everyOneShot.push_back(event.name);
    const struct {
        const char* what;
        std::vector<std::string> events;
    } kPiles[] = {
        {"50 clicks in one frame", std::vector<std::string>(50, "Play_Click")},
        {"every one-shot at once", everyOneShot},
        {"the busiest music under the storm and a door",
         {"SetC", "Play_QuorvaneBGM", "Play_Storm", "Play_LastDoor", "Play_Door", "Play_PotBreak"}},
    };
    for (const auto& pile : kPiles) {
        Mix mix;
        // The extra music layer is raised in each pile, including those without music, where it
        // has nothing to act on.
        mix.set("vol_Quorvane_BridgeTop", 100);
        for (const std::string& event : pile.events) mix.post(event);
        EXPECT_LE(truePeakDb(mix.render(2.5)), -1.0) << pile.what;
    }
}

TEST(SoundPeaks, ASameFrameRepeatPlaysOnceALittleLouder) {
    // All the posts happen before the first render, so they share a frame. Plain summing of 50
    // equal clicks would make the ratio 50.
    const auto clicks = [](int count) {
        Mix mix;
        for (int i = 0; i < count; ++i) mix.post("Play_Click");
        return mix.render(0.2);
    };
    const double one = rms(clicks(1));
    for (const int count : {2, 50}) {
        const double ratio = rms(clicks(count)) / one;
        EXPECT_GE(ratio, 1.0) << count << " clicks in one frame";
        // 1.42 is just above the square root of 2, the amplitude ratio of 3 dB.
        EXPECT_LE(ratio, 1.42) << count << " clicks in one frame are at most 3 dB louder than one";
    }
}

TEST(SoundPeaks, OneSoundPlaysAtMostFourTimesAtOnce) {
    // Plays 20 ms apart, each past the same frame, of a sound that holds for
    // 1.6 s; the window is after the last.
    const auto mixers = [](int count) {
        // Twelve plays take 0.24 s to start and the window ends at 0.54 s, so even the first would
        // still be holding if nothing cut it off. Without a limit, twelve unrelated sounds would
        // have about 1.7 times the RMS of four, well over the 1.2 allowed.
        Mix mix;
        for (int i = 0; i < count; ++i) {
            mix.post("Play_Mixer");
            mix.render(0.02);
        }
        return rms(mix.render(0.3));
    };
    EXPECT_LT(mixers(12), mixers(4) * 1.2) << "twelve overlapping plays sound as loud as the four newest, not louder";
}

TEST(SoundVariation, RepeatsVaryAndEveryRunIsTheSame) {
    for (const char* event : {"Play_Click", "Play_Good"}) {
        // Each call builds a new mix and plays the event twice, a second apart. The second take is
        // compared across two mixes for repeatability, and with the first take of its own mix for
        // variation.
        const auto twice = [&] {
            Mix mix;
            mix.post(event);
            auto first = mix.render(1);
            mix.post(event);
            auto second = mix.render(1);
            return std::pair{first, second};
        };
        const auto [first, second] = twice();
        EXPECT_EQ(twice().second, second) << event << ": the variation is seeded, so a run renders the same";
        EXPECT_GT(rmsOfDifference(first, second), 0.05 * rms(first)) << event << ": a repeat is not bit-identical";
        EXPECT_NEAR(20 * std::log10(rms(second) / rms(first)), 0.0, 3.0) << event << ": a repeat stays near its level";
    }
}

TEST(SoundMix, TheClickThatTurnsTheEffectsBackOnIsHeardAtTheChosenLevel) {
    for (const float level : {50.0f, 100.0f}) {
        // The reference has the level set and settled before its click, so its peak is what the
        // menu's click must reach.
        Mix reference;
        reference.set("vol_Quorvane_MasterSE", level);
        reference.render(0.5);
        reference.post("Play_Click");
        const float expected = peak(reference.render(1.5));

        // As the menu does it: the click is posted, then the level glides
        // up from 0 at 100 a second, frame by frame.
        Mix mix;
        mix.set("vol_Quorvane_MasterSE", 0);
        mix.render(0.5);
        mix.post("Play_Click");
        std::vector<float> heard;
        // Runs for 1.5 s, 90 frames of 1/60 s. The level rises by about 1.67 a frame and reaches
        // 50 after 30 frames or 100 after 60. A click is over within a tenth of a second, when the
        // ramp stands at only 10, so one scaled by the momentary level would come out far too
        // quiet.
        for (float value = 0; heard.size() < 2 * kSampleRate * 3 / 2;) {
            value = std::min(level, value + 100.0f / 60.0f);
            mix.set("vol_Quorvane_MasterSE", value);
            const auto frame = mix.render(1.0 / 60.0);
            heard.insert(heard.end(), frame.begin(), frame.end());
        }
        EXPECT_NEAR(20 * std::log10(peak(heard) / expected), 0.0, 0.5)
            << "turned on to " << level << ", the click is heard at that level";
    }
}

}  // namespace
}  // namespace quorvane::engine::sound

namespace quorvane::engine::sound {
namespace {

TEST(SoundForward, AMixElsewhereGetsEveryCommandAndCanBeBroughtToWhereTheGameStands) {
    // Keeps a copy of each command in the order of arrival, to be replayed into other mixers
    // below.
    struct Recorder final : CommandForward {
        void forward(const Command& command) override { commands.push_back(command); }
        std::vector<Command> commands;
    } recorder;
    SoundSystem system([](const std::string& message) { ADD_FAILURE() << message; });
    system.useBank(shippedBank());
    // Attached before the first post, so the record starts from the beginning and can stand for a
    // mix that heard everything.
    system.forwardTo(recorder);
    for (const char* event : {"SetB", "Play_QuorvaneBGM", "Play_Rain", "Play_Storm", "Stop_Rain", "Play_Click"})
        system.postEvent(event);
    system.setParameter("vol_Quorvane_MasterBGM", 50);
    ASSERT_EQ(recorder.commands.size(), 7u) << "each event and the parameter, as they are sent";
    EXPECT_EQ(recorder.commands.back().kind, Command::Kind::SetParameter);
    std::vector<float> local(2 * 4800);
    // The system's own mixer is rendered by hand for 4800 frames; a command that went both ways
    // would show up as sound here.
    system.mixer()->render(local.data(), 4800);
    EXPECT_EQ(peak(local), 0.0f) << "a forwarded command is not also played here";

    // A mix that starts now, from the standing commands alone, sounds like a
    // mix that heard everything, less the one-shot (the noise of the loops is
    // seeded otherwise, so only as loud).
    const auto renderAfter = [](const std::vector<Command>& commands) {
        // A new mixer with its own copy of the bank takes the commands in order, without the
        // one-shots, and then renders three seconds in one go.
        Mixer mixer(std::make_shared<const Bank>(shippedBank()));
        for (const Command& command : commands)
            if (command.kind != Command::Kind::Play) mixer.send(command);
        std::vector<float> out(2 * 48000 * 3);
        mixer.render(out.data(), 48000 * 3);
        return out;
    };
    const auto standing = system.standingCommands();
    // The click was the last event posted, so it would be here if one-shots were remembered along
    // with the states, loops and levels.
    for (const Command& command : standing) EXPECT_NE(command.kind, Command::Kind::Play) << "one-shots are not kept";
    const double heardAll = rms(renderAfter(recorder.commands));
    EXPECT_GT(heardAll, 0.01);
    // Within 5 percent of the RMS: a lost loop, a lost music level or a stopped rain brought back
    // would tend to shift it.
    EXPECT_NEAR(rms(renderAfter(standing)), heardAll, 0.05 * heardAll);

    system.postEvent("All_Stop");
    // Only starts are ruled out; commands of other kinds, such as parameters, may remain after the
    // stop.
    for (const Command& command : system.standingCommands()) {
        EXPECT_NE(command.kind, Command::Kind::StartMusic) << "after All_Stop nothing runs";
        EXPECT_NE(command.kind, Command::Kind::StartLoop) << "after All_Stop nothing runs";
    }
}

}  // namespace
}  // namespace quorvane::engine::sound
