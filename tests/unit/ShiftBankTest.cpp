// The pitch-shift bank: which samples get one, how its copies are laid out, tuned and timed,
// the order they arrive in, and that cancelling or running out of memory stops the render
// instead of an escaped exception.

#include "SampleData.h"
#include "ShiftBank.h"
#include "ShiftBankRenderer.h"
#include "ToneFit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

namespace shiftbanktest
{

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
    channels. */
std::shared_ptr<pliven::SampleData> pitchedLoop (double seconds, double onset = 0.0)
{
    auto s = std::make_shared<pliven::SampleData>();
    s->frames = (int32_t) (seconds * rate);
    s->left.resize ((size_t) s->frames);
    for (int i = 0; i < s->frames; ++i)
    {
        const double t = i / rate - onset;
        const double phase = 2.0 * M_PI * 880.0 * t;
        s->left[(size_t) i] = t < 0.0 ? 0.0f : (float) (0.4 * std::sin (phase) + 0.15 * std::sin (2.0 * phase));
    }
    s->right = s->left;
    s->rootPitch = 81.0f;
    s->tonal = true;
    s->bars = 1.0;
    s->defaultWarp = 3;
    return s;
}

/** A drum loop in stereo: a kick (a falling sine) on every beat and a noise hat between, each
    dying away well before the next; `hits` receives their start frames. */
std::shared_ptr<pliven::SampleData> drumLoop (std::vector<int>& hits)
{
    auto s = std::make_shared<pliven::SampleData>();
    s->frames = (int32_t) (2.0 * rate);
    s->left.assign ((size_t) s->frames, 0.0f);
    s->right.assign ((size_t) s->frames, 0.0f);
    uint32_t noise = 12345;
    for (int hit = 0; hit < 8; ++hit)
    {
        const int start = hit * 12000 + 1000;
        hits.push_back (start);
        const bool kick = hit % 2 == 0;
        double phase = 0.0;
        for (int i = 0; i < 7000; ++i)
        {
            const double t = i / rate;
            float v;
            if (kick)
            {
                phase += 2.0 * M_PI * (50.0 + 100.0 * std::exp (-t * 30.0)) / rate;
                v = (float) (0.8 * std::exp (-t * 25.0) * std::sin (phase));
            }
            else
            {
                noise = noise * 1664525u + 1013904223u;
                v = (float) (0.5 * std::exp (-t * 60.0) * ((double) (noise >> 8) / 8388608.0 - 1.0));
            }
            s->left[(size_t) (start + i)] = v;
            s->right[(size_t) (start + i)] = 0.8f * v;
        }
    }
    s->rootPitch = 40.0f;
    s->beatLoop = true;
    return s;
}

std::vector<float> channelOf (const pliven::TransposedCopy& copy, int channel)
{
    std::vector<float> out;
    const size_t step = copy.stereo ? 2 : 1;
    for (size_t i = copy.stereo ? (size_t) channel : 0; i < copy.values.size(); i += step)
        out.push_back (copy.values[i] * copy.scale);
    return out;
}

/** Where a hit near `near` rises: the first frame (from 20 ms before) whose energy over 2 ms
    reaches half the hit's largest. Measured on energy, it does not move with the pitch. */
int onsetNear (const std::vector<float>& x, int near)
{
    const int from = std::max (48, near - 960), to = std::min ((int) x.size() - 48, near + 4800);
    std::vector<double> energy;
    for (int i = from; i < to; ++i)
    {
        double sum = 0.0;
        for (int k = i - 48; k < i + 48; ++k)
            sum += (double) x[(size_t) k] * x[(size_t) k];
        energy.push_back (sum);
    }
    const double peak = *std::max_element (energy.begin(), energy.end());
    for (size_t i = 0; i < energy.size(); ++i)
        if (energy[i] >= 0.5 * peak)
            return from + (int) i;
    return -1;
}

/** Waits (without a deadline a passing run would notice) until the renderer has nothing to do. */
void waitUntilIdle (const pliven::ShiftBankRenderer& renderer)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    while (! renderer.isIdle() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

using Outcome = pliven::ShiftBankRenderer::Outcome;
} // namespace

TEST (ShiftBank, OnlyPitchedLoopsOfSixtyFourFramesToThirtySecondsGetOne)
{
    pliven::ShiftBankRenderer renderer;
    struct Case { const char* label; double seconds; bool oneShot; float root; };
    for (const auto& c : { Case { "one-shot", 0.5, true, 57.0f }, Case { "unpitched", 0.5, false, -1.0f },
                           Case { "63 frames", 63.0 / rate, false, 57.0f }, Case { "31 s", 31.0, false, 57.0f } })
    {
        auto s = pitchedLoop (c.seconds);
        s->oneShot = c.oneShot;
        s->rootPitch = c.root;
        EXPECT_EQ (renderer.render (s)->wait(), Outcome::notWanted) << c.label;
        EXPECT_EQ (s->shiftBank.count(), 0) << c.label;
    }
}

TEST (ShiftBank, CopiesAreTransposedByTheirIndexAndAlignedWithTheSample)
{
    auto s = pitchedLoop (1.0, 0.25);
    ASSERT_EQ (pliven::ShiftBankRenderer().render (s)->wait(), Outcome::built);
    EXPECT_TRUE (s->shiftBank.complete());
    EXPECT_EQ (s->shiftBank.copy (7), nullptr);

    // An 880 Hz tone: the stretch keeps pitch within 5 cents where the copies lie above about
    // 400 Hz (lower, some transpositions land 6 to 21 cents off).
    const int onset = (int) (0.25 * rate);
    for (int index = 0; index < pliven::shiftBankSize; ++index)
    {
        if (index == 7)
            continue;
        const auto* copy = s->shiftBank.copy (index);
        ASSERT_NE (copy, nullptr) << "copy " << index;
        EXPECT_FALSE (copy->stereo);
        ASSERT_EQ (copy->frames(), (int64_t) s->frames) << "copy " << index << " keeps the exact length";
        const auto x = channelOf (*copy, 0);
        const double expected = 880.0 * std::pow (2.0, (index - 7) / 12.0);
        const double hz = pliventest::fundamental (x, expected, rate, onset + 4800, s->frames - 4800);
        EXPECT_NEAR (pliventest::centsBetween (hz, expected), 0.0, 5.0) << "copy " << index;

        // The copy starts where the sample starts (within 2 ms), with little before it (the
        // stretch smears an onset back a little, about -27 dB).
        float before = 0.0f;
        for (int i = 0; i < onset - 480; ++i)
            before = std::max (before, std::fabs (x[(size_t) i]));
        EXPECT_NEAR (onsetNear (x, onset), onset, 0.002 * rate) << "copy " << index;
        EXPECT_LT (before, 0.04f) << "copy " << index;
    }
}

TEST (ShiftBank, ADrumLoopsHitsStayWithinTwoMillisecondsAFifthEitherWay)
{
    std::vector<int> hits;
    const auto s = drumLoop (hits);
    std::atomic<bool> cancelled { false };
    for (int index : { 0, 14 })
    {
        const auto copy = pliven::renderShift (*s, {}, index, cancelled);
        ASSERT_NE (copy, nullptr);
        ASSERT_EQ (copy->frames(), (int64_t) s->frames);
        for (int channel : { 0, 1 })
        {
            const auto x = channelOf (*copy, channel);
            const auto& source = channel == 0 ? s->left : s->right;
            for (int hit : hits)
            {
                const int heard = onsetNear (x, hit), truth = onsetNear (source, hit);
                EXPECT_NEAR (heard, truth, 0.002 * rate) << "copy " << index << ", channel " << channel << ", hit at " << hit;
            }
        }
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
        EXPECT_EQ (pliven::wantsStereoBank (*s), c.stereo) << c.label;
        ASSERT_EQ (pliven::ShiftBankRenderer (2).render (s)->wait(), Outcome::built) << c.label;
        const auto* copy = s->shiftBank.copy (0);
        EXPECT_EQ (copy->stereo, c.stereo) << c.label;
        EXPECT_EQ (copy->values.size(), (size_t) s->frames * (c.stereo ? 2u : 1u)) << c.label;
    }
}

TEST (ShiftBank, TonalLoopsWithBarsDefaultToSliceBeforeAnyCopyExists)
{
    struct Case { const char* label; bool beatLoop; double bars; bool oneShot; int analysedWarp; int expected; };
    for (const auto& c : { Case { "tonal loop of 2 bars", false, 2.0, false, 3, 5 }, Case { "beat loop", true, 2.0, false, 2, 2 },
                           Case { "loop without bars", false, 0.0, false, 4, 4 }, Case { "one-shot", false, 2.0, true, 3, 3 } })
    {
        auto s = pitchedLoop (0.3);
        s->beatLoop = c.beatLoop;
        s->bars = c.bars;
        s->oneShot = c.oneShot;
        s->defaultWarp = c.analysedWarp;
        pliven::preferSliceForTonalLoops (*s);
        EXPECT_EQ (s->defaultWarp, c.expected) << c.label;
        EXPECT_EQ (s->shiftBank.count(), 0) << c.label;
    }
}

TEST (ShiftBank, CopiesArriveNearestTranspositionFirstAcrossBanks)
{
    // One task: the order is the renderer's choice alone. At every look, each bank holds a
    // leading part of the order, and the older bank is never more than one copy ahead.
    pliven::ShiftBankRenderer renderer (1);
    auto older = pitchedLoop (0.5), newer = pitchedLoop (0.4);
    const auto first = renderer.render (older), second = renderer.render (newer);

    const auto leading = [] (const pliven::SampleData& s)
    {
        const int n = s.shiftBank.count();
        for (int k = 0; k < n; ++k)
            if (s.shiftBank.copy (pliven::shiftRenderOrder[(size_t) k]) == nullptr)
                return false;
        return true;
    };
    std::set<std::pair<int, int>> seen;
    while (second->outcome() == Outcome::rendering || first->outcome() == Outcome::rendering)
    {
        const int a = older->shiftBank.count(), b = newer->shiftBank.count();
        seen.insert ({ a, b });
        ASSERT_TRUE (leading (*older) && leading (*newer)) << a << " and " << b << " copies";
        ASSERT_TRUE (a == b || a == b + 1) << a << " and " << b << " copies";
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    EXPECT_EQ (first->wait(), Outcome::built);
    EXPECT_EQ (second->wait(), Outcome::built);
    EXPECT_GT (seen.size(), 4u) << "the copies were seen arriving one by one";
}

TEST (ShiftBank, TwoRequestsForOneBankShareItsRenderAndDroppingBothCancelsIt)
{
    pliven::ShiftBankRenderer renderer (2);
    auto s = pitchedLoop (20.0);
    auto first = renderer.render (s);
    auto second = renderer.render (s);
    EXPECT_EQ (first, second);
    first = nullptr;
    EXPECT_EQ (second->outcome(), Outcome::rendering) << "one holder still wants the bank";
    second = nullptr;
    waitUntilIdle (renderer);
    const int left = s->shiftBank.count();
    EXPECT_LT (left, 14);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (s->shiftBank.count(), left) << "nothing arrives after the cancel";
}

TEST (ShiftBank, ABankTakesEachCopyOnce)
{
    pliven::TransposedCopies bank;
    struct Case { int index; bool taken; };
    for (auto [index, taken] : { Case { 3, true }, Case { 3, false }, Case { 7, false }, Case { -1, false }, Case { 15, false } })
        EXPECT_EQ (bank.publish (index, std::make_unique<pliven::TransposedCopy>()), taken) << "copy " << index;
    EXPECT_EQ (bank.count(), 1);

    const pliven::TransposedCopies copied (bank);
    ASSERT_NE (copied.copy (3), nullptr);
    EXPECT_NE (copied.copy (3), bank.copy (3)) << "a copied sample owns its own copies";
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

/** Renders a bank under an address-space limit `headroom` bytes above what the process uses;
    exits 0 when the render reports a failure, 1 when it built, 2 otherwise. */
[[noreturn]] void renderUnderLimit (long headroom)
{
    auto s = pitchedLoop (20.0);
    s->right[0] = 0.5f; // a stereo bank: the most memory
    pliven::ShiftBankRenderer renderer (4);
    const rlim_t limit = (rlim_t) (virtualMemoryBytes() + headroom);
    const rlimit bound { limit, limit };
    setrlimit (RLIMIT_AS, &bound);
    const auto outcome = renderer.render (s)->wait();
    _exit (outcome == Outcome::failed ? 0 : (outcome == Outcome::built ? 1 : 2));
}
} // namespace

TEST (ShiftBank, RunningOutOfMemoryOrThreadsFailsTheRender)
{
#if SHIFT_BANK_TEST_UNDER_SANITIZER
    GTEST_SKIP() << "A sanitizer's shadow memory cannot live under an address-space limit";
#endif
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // 1 MB: no thread can even get its stack; 48 MB: threads start, copies run out of memory.
    for (long headroom : { 1L << 20, 48L << 20 })
        EXPECT_EXIT (renderUnderLimit (headroom), ::testing::ExitedWithCode (0), "") << headroom << " bytes";
}

} // namespace shiftbanktest
