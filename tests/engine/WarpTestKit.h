#pragma once

// Fixtures of the warp tests: analysed tonal samples with their pitch-shift bank, a slot with
// prepared warp engines, and the measures a musician would hear (pitch in cents, where a
// sound ends, where its formant lies).

#include "LayerTestKit.h"
#include "SampleDecoding.h"
#include "ShiftBank.h"
#include "ShiftBankRenderer.h"
#include "ToneFit.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace warptest
{
using namespace layertest;

/** A steady tone at hz with three harmonics, as an analysed sample with its bank. */
inline std::shared_ptr<pliven::SampleData> tonalSample (double hz, double seconds, bool withBank = true)
{
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * pi * hz * i / rate;
        buffer.setSample (0, i, (float) (0.4 * std::sin (phase) + 0.2 * std::sin (2 * phase) + 0.1 * std::sin (3 * phase)));
    }
    auto sample = pliven::createSampleData (buffer, rate, rate, 120.0, "tone", false);
    if (sample != nullptr && withBank)
        pliven::ShiftBankRenderer().render (sample)->wait();
    return sample;
}

/** A voice-like buzz: a pulse train at hz through one resonance at formantHz. */
inline std::shared_ptr<pliven::SampleData> buzzSample (double hz, double formantHz, double seconds)
{
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (1, frames);
    const double r = 0.995, theta = 2.0 * pi * formantHz / rate;
    const double a1 = -2.0 * r * std::cos (theta), a2 = r * r;
    double y1 = 0.0, y2 = 0.0, phase = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        phase += hz / rate;
        const double x = phase >= 1.0 ? 1.0 : 0.0;
        if (phase >= 1.0)
            phase -= 1.0;
        const double y = x - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;
        buffer.setSample (0, i, (float) (0.02 * y));
    }
    return pliven::createSampleData (buffer, rate, rate, 120.0, "buzz", false);
}

/** A slot whose Tones and Complex engines are prepared, playing one sample. */
struct WarpSlot : SlotRenderer
{
    std::unique_ptr<pliven::RenderSnapshot> snap;

    WarpSlot (std::shared_ptr<pliven::SampleData> sample, int play, int warp)
    {
        block.prepareEngines (rate, 0.0);
        snap = makeSnapshot (std::move (sample));
        snapshot = snap.get();
        params.layers[0].play = play;
        params.layers[0].warp = warp;
        params.layers[0].tune = 0.0f;
    }
    pliven::LayerParams& lp() { return params.layers[0]; }
    pliven::RenderLayer& layer() { return snap->layers[0]; }

    /** One note at time 0, rendered for `frames`. */
    void playNote (int frames)
    {
        render (0, frames, stoppedTiming(), [&] (int64_t t) { if (t == 0) noteOn (0, -1); });
    }
};

inline double fundamental (const std::vector<float>& x, double expected, int from, int to)
{
    return pliventest::fundamental (x, expected, rate, from, to);
}

using pliventest::centsBetween;

/** Where the sound falls for good below half its level in the steady middle (10 ms windows). */
inline double soundEndSeconds (const std::vector<float>& x)
{
    const int window = (int) (0.01 * rate);
    std::vector<double> rms;
    for (size_t i = 0; i + (size_t) window <= x.size(); i += (size_t) window)
    {
        double sum = 0.0;
        for (int k = 0; k < window; ++k)
            sum += (double) x[i + (size_t) k] * x[i + (size_t) k];
        rms.push_back (std::sqrt (sum / window));
    }
    if (rms.size() < 20)
        return 0.0;
    const double steady = rms[rms.size() / 4];
    size_t last = 0;
    for (size_t k = 0; k < rms.size(); ++k)
        if (rms[k] > 0.5 * steady)
            last = k;
    return (double) (last + 1) * window / rate;
}

/** The frequency (of the harmonics of f0 below 6 kHz) that carries the most energy. */
inline double loudestHarmonic (const std::vector<float>& x, double f0, int from, int to)
{
    double best = 0.0, bestLevel = -1.0;
    for (int h = 1; h * f0 < 6000.0; ++h)
        if (const double level = pliventest::fitTone (x, h * f0, rate, from, to).level; level > bestLevel)
        {
            bestLevel = level;
            best = h * f0;
        }
    return best;
}
} // namespace warptest
