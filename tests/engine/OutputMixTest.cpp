// The output stage: track, layers and guide voices into the output with the track level, the
// guide-voice limiter, the output gain and the soft clip that spares an untouched pass-through.

#include "EngineRecords.h"
#include "OutputMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace outputmixtest
{

using pliven::OutputMix;

namespace
{
constexpr double rate = 48000.0;

struct Mix
{
    OutputMix mix;
    pliven::ParamSnapshot params;
    std::vector<float> ringL = std::vector<float> (1 << 16, 0.0f), ringR = std::vector<float> (1 << 16, 0.0f);
    uint64_t mask = (1 << 16) - 1;

    /** Mixes n samples from output time t with constant buses. */
    std::vector<float> run (int64_t t, int n, float layer, float ghost, int64_t lastSound, bool track = true,
                            std::vector<float>* right = nullptr)
    {
        mix.beginBlock (params, rate);
        std::vector<float> outL ((size_t) n), outR ((size_t) n);
        std::vector<float> layers ((size_t) n, layer), ghosts ((size_t) n, ghost);
        for (int offset = 0; offset < n; offset += 256)
        {
            const int len = std::min (256, n - offset);
            mix.mixChunk (len, t + offset, track ? ringL.data() : nullptr, ringR.data(), mask,
                          layers.data(), layers.data(), ghosts.data(), ghosts.data(), nullptr, nullptr,
                          lastSound, outL.data() + offset, outR.data() + offset, nullptr);
        }
        if (right != nullptr)
            *right = outR;
        return outL;
    }
};
} // namespace

TEST (OutputMix, MixZeroPassesTheTrackBitExact)
{
    Mix m;
    for (size_t i = 0; i < m.ringL.size(); ++i)
    {
        m.ringL[i] = 0.95f * (float) std::sin (0.01 * (double) i);
        m.ringR[i] = -m.ringL[i];
    }
    m.params.mix = 0.0f;
    m.mix.mixSmoothed = 0.0f;
    std::vector<float> right;
    const auto out = m.run (1000, 4096, 0.5f, 0.5f, 1000, true, &right);
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_EQ (out[i], m.ringL[1000 + i]) << i;
        ASSERT_EQ (right[i], m.ringR[1000 + i]) << i;
    }
}

TEST (OutputMix, TrackAboveTheClipPointPassesUntouchedButALayerIsClipped)
{
    Mix m;
    std::fill (m.ringL.begin(), m.ringL.end(), 0.9f);
    std::fill (m.ringR.begin(), m.ringR.end(), 0.9f);
    auto out = m.run (100, 512, 0.0f, 0.0f, pliven::longAgo);
    EXPECT_EQ (out[300], 0.9f);

    Mix layer;
    out = layer.run (100, 512, 0.9f, 0.0f, 100, false);
    EXPECT_NEAR (out[300], 0.7f + 0.3f * std::tanh (0.2f / 0.3f), 1e-6);
    EXPECT_NEAR (out[300], 0.875f, 0.001f);
}

TEST (OutputMix, TrackLevelAppliesOnlyAfterSomethingSounded)
{
    Mix m;
    std::fill (m.ringL.begin(), m.ringL.end(), 0.5f);
    std::fill (m.ringR.begin(), m.ringR.end(), 0.5f);
    m.params.dry = 0.0f;
    // Nothing has sounded for more than four seconds: the track stays at full level.
    auto out = m.run (300000, 2048, 0.0f, 0.0f, 300000 - 200000);
    EXPECT_EQ (out[2000], 0.5f);
    // A layer note: the track comes down to the dry level within about 10 ms (1 % after 46 ms).
    out = m.run (302048, 4800, 0.0f, 0.0f, 302048);
    EXPECT_NEAR (out[480], 0.5f * std::exp (-1.0f), 0.01f);
    EXPECT_LT (out[4799], 0.5f * 0.001f);
}

TEST (OutputMix, LimiterKeepsGhostAndTrackUnderTheCeiling)
{
    Mix m;
    std::fill (m.ringL.begin(), m.ringL.end(), 0.2f);
    std::fill (m.ringR.begin(), m.ringR.end(), 0.2f);
    m.run (0, 4800, 0.0f, 0.0f, pliven::longAgo);   // the envelope settles on the track's 0.2
    const auto out = m.run (4800, 4800, 0.0f, 0.8f, 4800);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_LE (out[i], 1.41f * 0.2f + 1e-5f) << "ghost plus track stays under 1.41 x the track envelope at " << i;
    EXPECT_NEAR (out[100], 1.41f * 0.2f, 1e-4) << "pulled down at once, not further";

    // The ghost stops: the limiter gain recovers over about 60 ms.
    m.run (9600, 48, 0.0f, 0.0f, 9600);
    const float before = m.mix.limiterGain;
    m.run (9648, 2880, 0.0f, 0.0f, 9648);
    EXPECT_NEAR (1.0f - m.mix.limiterGain, (1.0f - before) * std::exp (-1.0f), 0.02f);
}

TEST (OutputMix, OutputStaysFiniteAndWithinFullScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : { nan, inf, -inf, 1e30f, -1e30f, 100.0f })
    {
        Mix m;
        std::fill (m.ringL.begin(), m.ringL.end(), 0.3f);
        std::fill (m.ringR.begin(), m.ringR.end(), 0.3f);
        m.params.mix = x;
        m.params.dry = x;
        m.params.output = x;
        m.params.mode = 0;
        const auto out = m.run (0, 2048, 40.0f, 40.0f, 0);
        for (float v : out)
        {
            ASSERT_TRUE (std::isfinite (v)) << x;
            ASSERT_LE (std::fabs (v), 1.0f) << x;
        }
    }
    // A non-finite layer sample never reaches the output.
    Mix m;
    const auto out = m.run (0, 512, nan, 0.0f, 0);
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (OutputMix, InstrumentOutputsOnlyTheLayers)
{
    Mix m;
    std::fill (m.ringL.begin(), m.ringL.end(), 0.5f);
    const auto out = m.run (0, 512, 0.25f, 0.0f, 0, false);
    EXPECT_EQ (out[400], 0.25f);
}

} // namespace outputmixtest
