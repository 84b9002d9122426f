#pragma once

// Shared fixtures of the tests of the track replays (self layers, ROLL, FILL): a snapshot whose
// layers are the track itself, generated guides and rendering a whole signal with a running
// transport.

#include "EngineTestKit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tracktest
{
using namespace enginetest;

constexpr double rate = 48000.0;
constexpr int beat = 24000; // samples per beat at 120 BPM
constexpr int sixteenth = beat / 4;

/** A snapshot of 16 steps whose given layers are the track itself, every step on. */
inline std::unique_ptr<RenderSnapshot> trackSnapshot (std::initializer_list<int> selfLayers = { 0 })
{
    auto snap = std::make_unique<RenderSnapshot>();
    snap->stepsPerBar = 16;
    snap->length = 16;
    for (const int k : selfLayers)
    {
        snap->layers[(size_t) k].kind = sourceTrack;
        for (auto& s : snap->layers[(size_t) k].steps)
            s.on = 1;
    }
    return snap;
}

/** Parameters with every layer off, the track level at 0 once something sounds, mix full. */
inline ParamSnapshot quietTrackParams()
{
    ParamSnapshot p;
    for (auto& l : p.layers)
    {
        l.on = false;
        l.gain = 1.0f;
    }
    p.dry = 0.0f;
    p.humanize = 0.0f;
    return p;
}

/** A kick on every beat for the given seconds. */
inline std::vector<float> kicksOnBeats (double seconds, float level = 0.8f)
{
    std::vector<float> signal ((size_t) (seconds * rate), 0.0f);
    for (int at = 0; at + beat / 2 < (int) signal.size(); at += beat)
        addBurst (signal, at, true, level);
    return signal;
}

/** Noise at a steady level: every sample of it is unlike its neighbours, so a read from the
    wrong place shows. */
inline std::vector<float> steadyNoise (int frames, uint32_t seed = 7, float level = 0.3f)
{
    std::vector<float> v ((size_t) frames);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = level * ((float) ((seed >> 8) & 0xffff) / 32768.0f - 1.0f);
    }
    return v;
}

/** Renders a mono signal through the rig in blocks, then `tail` samples of silence. */
inline std::vector<float> renderWithTail (Rig& rig, const std::vector<float>& signal, int tail = 0, int block = 512)
{
    auto padded = signal;
    padded.resize (signal.size() + (size_t) tail, 0.0f);
    return rig.renderSignal (padded, block);
}

inline float peakIn (const std::vector<float>& x, int from, int to)
{
    float p = 0.0f;
    for (int i = std::max (0, from); i < std::min ((int) x.size(), to); ++i)
        p = std::max (p, std::abs (x[(size_t) i]));
    return p;
}
} // namespace tracktest
