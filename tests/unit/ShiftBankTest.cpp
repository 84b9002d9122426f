// The pitch-shift bank: which samples get one, how its copies are laid out and tuned, which
// ones default to the Slice warp, and that cancelling or running out of memory leaves a sample
// without a bank instead of an escaped exception.

#include "SampleData.h"
#include "ShiftBank.h"
#include "ToneFit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SHIFT_BANK_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define SHIFT_BANK_TEST_UNDER_SANITIZER 1
 #endif
#endif

namespace
{
constexpr double rate = 48000.0;

/** A pitched loop: a 220 Hz tone with two harmonics from `onset` seconds on, the same in both
    channels unless `rightFrom` differs. */
std::unique_ptr<pliven::SampleData> pitchedLoop (double seconds, double onset = 0.0)
{
    auto s = std::make_unique<pliven::SampleData>();
    s->frames = (int32_t) (seconds * rate);
    s->left.resize ((size_t) s->frames);
    for (int i = 0; i < s->frames; ++i)
    {
        const double t = i / rate - onset;
        const double phase = 2.0 * M_PI * 220.0 * t;
        s->left[(size_t) i] = t < 0.0 ? 0.0f : (float) (0.4 * std::sin (phase) + 0.15 * std::sin (2.0 * phase));
    }
    s->right = s->left;
    s->rootPitch = 57.0f;
    s->tonal = true;
    s->bars = 1.0;
    s->defaultWarp = 3;
    return s;
}

std::vector<float> copyAsFloat (const pliven::SampleData& s, int index)
{
    const auto& copy = s.shiftBank[(size_t) index];
    std::vector<float> out;
    const size_t step = s.shiftStereo ? 2 : 1;
    for (size_t i = 0; i < copy.size(); i += step)
        out.push_back (copy[i] * s.shiftScale);
    return out;
}

void expectNoBank (const pliven::SampleData& s, const char* label)
{
    for (const auto& copy : s.shiftBank)
        EXPECT_TRUE (copy.empty()) << label;
    EXPECT_EQ (s.shiftScale, 1.0f) << label;
    EXPECT_FALSE (s.shiftStereo) << label;
}
} // namespace

TEST (ShiftBank, OnlyPitchedLoopsOfSixtyFourFramesToThirtySecondsGetOne)
{
    struct Case { const char* label; double seconds; bool oneShot; float root; };
    for (const auto& c : { Case { "one-shot", 0.5, true, 57.0f }, Case { "unpitched", 0.5, false, -1.0f },
                           Case { "63 frames", 63.0 / rate, false, 57.0f }, Case { "31 s", 31.0, false, 57.0f } })
    {
        auto s = pitchedLoop (c.seconds);
        s->oneShot = c.oneShot;
        s->rootPitch = c.root;
        EXPECT_EQ (pliven::buildShiftBank (*s), pliven::ShiftBankOutcome::notWanted) << c.label;
        expectNoBank (*s, c.label);
        EXPECT_EQ (s->defaultWarp, 3) << c.label;
    }
}

TEST (ShiftBank, CopiesAreTransposedByTheirIndexAndAlignedWithTheSample)
{
    auto s = pitchedLoop (1.0, 0.25);
    ASSERT_EQ (pliven::buildShiftBank (*s), pliven::ShiftBankOutcome::built);
    EXPECT_FALSE (s->shiftStereo);
    EXPECT_TRUE (s->shiftBank[7].empty());
    EXPECT_GT (s->shiftScale, 0.0f);

    const int onset = (int) (0.25 * rate);
    for (int index : { 0, 3, 6, 8, 11, 14 })
    {
        ASSERT_EQ (s->shiftBank[(size_t) index].size(), (size_t) s->frames) << "copy " << index;
        const auto copy = copyAsFloat (*s, index);
        const double expected = 220.0 * std::pow (2.0, (index - 7) / 12.0);
        const double hz = pliventest::fundamental (copy, expected, rate, onset + 4800, s->frames - 4800);
        EXPECT_NEAR (pliventest::centsBetween (hz, expected), 0.0, 3.0) << "copy " << index;

        // The copy starts where the sample starts: nothing before the onset, sound soon after.
        float before = 0.0f, after = 0.0f;
        for (int i = 0; i < onset - 480; ++i)
            before = std::max (before, std::fabs (copy[(size_t) i]));
        for (int i = onset; i < onset + 480; ++i)
            after = std::max (after, std::fabs (copy[(size_t) i]));
        EXPECT_LT (before, 0.02f) << "copy " << index;
        EXPECT_GT (after, 0.1f) << "copy " << index;
    }
}

TEST (ShiftBank, ChannelsThatAgreeOnEverySeventhFrameMakeAMonoBank)
{
    struct Case { const char* label; int differingFrame; bool stereo; };
    for (const auto& c : { Case { "identical", -1, false }, Case { "differ between sevenths", 3, false },
                           Case { "differ on a seventh", 70, true } })
    {
        auto s = pitchedLoop (0.3);
        if (c.differingFrame >= 0)
            s->right[(size_t) c.differingFrame] += 0.25f;
        ASSERT_EQ (pliven::buildShiftBank (*s), pliven::ShiftBankOutcome::built) << c.label;
        EXPECT_EQ (s->shiftStereo, c.stereo) << c.label;
        EXPECT_EQ (s->shiftBank[0].size(), (size_t) s->frames * (c.stereo ? 2u : 1u)) << c.label;
    }
}

TEST (ShiftBank, TonalLoopsWithBarsDefaultToSlice)
{
    struct Case { const char* label; bool beatLoop; double bars; int analysedWarp; int expected; };
    for (const auto& c : { Case { "tonal loop of 2 bars", false, 2.0, 3, 5 }, Case { "beat loop", true, 2.0, 2, 2 },
                           Case { "loop without bars", false, 0.0, 4, 4 } })
    {
        auto s = pitchedLoop (0.3);
        s->beatLoop = c.beatLoop;
        s->bars = c.bars;
        s->defaultWarp = c.analysedWarp;
        ASSERT_EQ (pliven::buildShiftBank (*s), pliven::ShiftBankOutcome::built) << c.label;
        EXPECT_EQ (s->defaultWarp, c.expected) << c.label;
    }
}

TEST (ShiftBank, ACancelledBuildLeavesNoBank)
{
    auto s = pitchedLoop (20.0);
    int asked = 0;
    EXPECT_EQ (pliven::buildShiftBank (*s, [&] { return ++asked >= 2; }), pliven::ShiftBankOutcome::cancelled);
    EXPECT_GE (asked, 2);
    expectNoBank (*s, "cancelled");
    EXPECT_EQ (s->defaultWarp, 3);
}

namespace
{
long virtualMemoryBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf (_SC_PAGESIZE);
}

/** Builds a bank under an address-space limit `headroom` bytes above what the process uses;
    exits 0 when the build reports a failure and leaves no bank, 1 when it built, 2 otherwise. */
[[noreturn]] void buildUnderLimit (long headroom)
{
    auto s = pitchedLoop (20.0);
    s->right[0] = 0.5f; // a stereo bank: the most memory
    const rlim_t limit = (rlim_t) (virtualMemoryBytes() + headroom);
    const rlimit bound { limit, limit };
    setrlimit (RLIMIT_AS, &bound);
    const auto outcome = pliven::buildShiftBank (*s);
    bool empty = true;
    for (const auto& copy : s->shiftBank)
        empty = empty && copy.empty();
    _exit (outcome == pliven::ShiftBankOutcome::failed && empty ? 0 : (outcome == pliven::ShiftBankOutcome::built ? 1 : 2));
}
} // namespace

TEST (ShiftBank, RunningOutOfMemoryOrThreadsLeavesTheSampleWithoutABank)
{
#if SHIFT_BANK_TEST_UNDER_SANITIZER
    GTEST_SKIP() << "A sanitizer's shadow memory cannot live under an address-space limit";
#endif
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // 1 MB: no thread can even get its stack; 48 MB: threads start, copies run out of memory.
    for (long headroom : { 1L << 20, 48L << 20 })
        EXPECT_EXIT (buildUnderLimit (headroom), ::testing::ExitedWithCode (0), "") << headroom << " bytes";
}
