#include "ChunkGuard.h"
#include "HostileFiles.h"
#include "SampleData.h"
#include "SampleDecoding.h"
#include "FlacCopy.h"

#include <gtest/gtest.h>

TEST (Scratch, Measure)
{
    for (uint32_t rate : { 48000u, 96000u, 768000u })
    {
        auto flac = pliventest::constantFlac (rate, 30ull * rate, 4096);
        auto t1 = juce::Time::getMillisecondCounterHiRes();
        auto e = pliven::decodeEmbeddedAudio (flac, 48000.0, 120.0, "x");
        printf ("%u: %zu bytes embedded %.0f ms frames %d\n", rate, flac.getSize(), juce::Time::getMillisecondCounterHiRes() - t1, e ? e->frames : -1);
        juce::AudioBuffer<float> noise (2, 30 * (int) rate);
        juce::Random r (1);
        for (int c = 0; c < 2; ++c) for (int i = 0; i < noise.getNumSamples(); ++i) noise.setSample (c, i, (float) std::sin (i * 0.01 * 48000.0 / rate) * 0.5f + r.nextFloat() * 0.01f);
        auto real = pliven::encodeFlac (noise, rate);
        t1 = juce::Time::getMillisecondCounterHiRes();
        e = pliven::decodeEmbeddedAudio (real, 48000.0, 120.0, "x");
        printf ("   tone+noise %zu bytes embedded %.0f ms frames %d\n", real.getSize(), juce::Time::getMillisecondCounterHiRes() - t1, e ? e->frames : -1);
    }
}
