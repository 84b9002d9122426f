#pragma once

// Runs the engine's own guide following over audio, as the effect follows its track, and
// collects the hits it reports: where each began, how strong it was and its band. Shared by
// the host tool's analyse command and the drum evaluation.

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace plivenhost
{
struct GuideHit
{
    int64_t start = 0;    // sample at which the hit began
    float strength = 0.0f;
    int band = 0;         // 1 low, 2 mid, 3 high
};

/** The hits of a stereo signal (right may equal left) at a rate and sensitivity. */
inline std::vector<GuideHit> followTrack (const float* left, const float* right, int frames, double rate, float sense)
{
    auto engine = std::make_unique<pliven::Engine>();
    engine->prepare (rate, 512, false);
    pliven::ParamSnapshot params;
    params.sense = sense;
    // A stopped transport whose position is the sample clock, so each hit's beat dates it.
    pliven::Transport transport;
    transport.valid = 1;
    transport.bpm = 120.0;
    const double samplesPerBeat = rate * 60.0 / transport.bpm;

    std::vector<GuideHit> hits;
    std::vector<float> outL (512), outR (512);
    for (int at = 0; at < frames; at += 512)
    {
        const int n = std::min (512, frames - at);
        transport.ppq = at / samplesPerBeat;
        engine->render (left + at, right + at, nullptr, nullptr, outL.data(), outR.data(), n, transport, nullptr, 0,
                        params, nullptr, nullptr);
        pliven::HitEvent e;
        while (engine->hitRing.pop (e))
            if (e.kind == pliven::hitGuide)
                hits.push_back ({ (int64_t) std::llround (e.beat * samplesPerBeat), e.strength, (int) e.lane });
    }
    // Hits still waiting for their band at the end are confirmed by a stretch of silence.
    const std::vector<float> silence (512, 0.0f);
    for (int k = 0; k < (int) (0.1 * rate) / 512 + 1; ++k)
    {
        transport.ppq = (frames + 512.0 * k) / samplesPerBeat;
        engine->render (silence.data(), silence.data(), nullptr, nullptr, outL.data(), outR.data(), 512, transport,
                        nullptr, 0, params, nullptr, nullptr);
        pliven::HitEvent e;
        while (engine->hitRing.pop (e))
            if (e.kind == pliven::hitGuide)
                hits.push_back ({ (int64_t) std::llround (e.beat * samplesPerBeat), e.strength, (int) e.lane });
    }
    std::sort (hits.begin(), hits.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    return hits;
}
} // namespace plivenhost
