/*
 * Checks the ring buffer that passes audio from a mixing source to a reader. fillTo asks the
 * source for interleaved frames up to a target level, and take splits them into a left and a right
 * array. The tests use numbered frames, so a lost, repeated or swapped one shows.
 */
#include "backends/web/audio_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::web {
namespace {

// A source whose frames count up, left n and right -n, so order and channel
// are visible in what comes out.
struct CountingSource {
    void operator()(float* interleaved, std::size_t frames) {
        calls.push_back(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            // Counting starts at 1, so a frame cannot be mistaken for the 0 of silence.
            ++next;
            interleaved[2 * i] = next;
            interleaved[2 * i + 1] = -next;
        }
    }
    float next = 0;
    std::vector<std::size_t> calls;
};

TEST(WebAudioRing, AudioFramesComeOutInOrderAcrossTheWrapWithTheChannelsApart) {
    // 25 frames pass through a ring of 8, so the position has to wrap several times.
    AudioRing ring(8);
    CountingSource source;
    std::vector<float> left(8), right(8);
    for (int round = 0; round < 5; ++round) {
        ring.fillTo(6, source);
        ASSERT_EQ(ring.take(left.data(), right.data(), 5), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const float expected = static_cast<float>(round * 5 + static_cast<int>(i) + 1);
            ASSERT_EQ(left[i], expected) << "round " << round << ", frame " << i;
            ASSERT_EQ(right[i], -expected) << "round " << round << ", frame " << i;
        }
    }
    // Each round leaves 1 of 6 frames behind, so the total is 6 + 4 × 5 = 26.
    EXPECT_EQ(source.next, 26.0f) << "only what was missing was mixed: 6 at first, then 5 a round";
}

TEST(WebAudioRing, AudioFillRendersNothingWhenFullAndStopsAtTheCapacity) {
    AudioRing ring(8);
    CountingSource source;
    ring.fillTo(100, source);
    EXPECT_EQ(ring.buffered(), 8u);
    source.calls.clear();
    ring.fillTo(4, source);
    EXPECT_TRUE(source.calls.empty()) << "a ring ahead of the callback mixes nothing more";
}

TEST(WebAudioRing, AudioShortRingFillsTheRestWithSilence) {
    AudioRing ring(8);
    CountingSource source;
    ring.fillTo(3, source);
    // The arrays start at 9 so that the zeros prove take wrote them.
    std::vector<float> left(6, 9.0f), right(6, 9.0f);
    EXPECT_EQ(ring.take(left.data(), right.data(), 6), 3u);
    EXPECT_EQ(left, (std::vector<float>{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(right, (std::vector<float>{-1, -2, -3, 0, 0, 0}));
    EXPECT_EQ(ring.buffered(), 0u);
}

}  // namespace
}  // namespace quorvane::web
