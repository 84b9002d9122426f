#pragma once

// Renders pliven::Engine headless: a prepared engine, a transport that advances block by block,
// and helpers that drain its hit ring.

#include "Engine.h"
#include "SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace enginetest
{
using namespace pliven;

struct Rig
{
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    Transport transport;
    ParamSnapshot params;
    const RenderSnapshot* snapshot = nullptr;
    const ClipSnapshot* clip = nullptr;
    std::vector<MidiEvent> midi;
    std::vector<float> sideL, sideR;
    bool useSide = false;

    explicit Rig (double rate = 48000.0, bool instrument = false, bool playing = false)
    {
        engine->prepare (rate, 512, instrument);
        transport.valid = 1;
        transport.playing = playing;
    }

    /** Renders the input in place (stereo), advancing the transport when it plays. */
    void render (std::vector<float>& left, std::vector<float>& right)
    {
        const int n = (int) left.size();
        engine->render (left.data(), right.data(), useSide ? sideL.data() : nullptr, useSide ? sideR.data() : nullptr,
                        left.data(), right.data(), n, transport, midi.data(), (int) midi.size(), params, snapshot, clip);
        midi.clear();
        if (transport.playing)
            transport.ppq += n * transport.bpm / (engine->sampleRate * 60.0);
    }

    /** Renders n samples of the given mono input (silence when empty). */
    std::vector<float> renderMono (int n, const float* input = nullptr)
    {
        std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        if (input != nullptr)
            for (int i = 0; i < n; ++i)
                l[(size_t) i] = r[(size_t) i] = input[i];
        render (l, r);
        return l;
    }

    /** Renders a long mono signal in blocks of the given size. */
    std::vector<float> renderSignal (const std::vector<float>& signal, int block = 512)
    {
        std::vector<float> out;
        out.reserve (signal.size());
        for (size_t at = 0; at < signal.size(); at += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, signal.size() - at);
            auto o = renderMono (n, signal.data() + at);
            out.insert (out.end(), o.begin(), o.end());
        }
        return out;
    }

    std::vector<HitEvent> drainHits()
    {
        std::vector<HitEvent> hits;
        HitEvent e;
        while (engine->hitRing.pop (e))
            hits.push_back (e);
        return hits;
    }

    std::vector<HitEvent> hitsOfKind (int kind)
    {
        std::vector<HitEvent> out;
        for (const auto& e : drainHits())
            if (e.kind == kind)
                out.push_back (e);
        return out;
    }
};

/** A silent sample of the given length, as a loaded layer would hold it. */
inline std::shared_ptr<SampleData> silentSample (int frames = 48000)
{
    auto s = std::make_shared<SampleData>();
    s->frames = frames;
    s->left.assign ((size_t) frames, 0.0f);
    s->right.assign ((size_t) frames, 0.0f);
    return s;
}

/** Decaying bursts: a low thump (kick-like) or bright noise (hat-like). */
inline void addBurst (std::vector<float>& signal, int at, bool low, float level = 0.8f, double rate = 48000.0)
{
    uint32_t noise = 12345u + (uint32_t) at;
    const int length = (int) (0.12 * rate);
    float previous = 0.0f;
    for (int i = 0; i < length && at + i < (int) signal.size(); ++i)
    {
        float v;
        if (low)
            v = (float) std::sin (2.0 * M_PI * 60.0 * i / rate) * std::exp (-i / (0.04f * (float) rate));
        else
        {
            noise = noise * 1664525u + 1013904223u;
            const float white = (float) ((noise >> 8) & 0xffff) / 32768.0f - 1.0f;
            v = (white - previous) * std::exp (-i / (0.01f * (float) rate)); // differentiated: bright
            previous = white;
        }
        signal[(size_t) (at + i)] += level * v;
    }
}
} // namespace enginetest
