/*
 * Builds samples, one-slot snapshots, default parameters and block timings in memory for the layer
 * tests, and drives a single LayerBlock slot through render in chunks. SlotRenderer holds the
 * block, the parameters and a pointer to a snapshot the caller owns. context() rebuilds the layer
 * context from these on each call, so edits to params or the snapshot apply from the next note or
 * chunk. Each render appends its samples to left and right, so successive calls form one
 * continuous buffer that the measuring helpers at the end then read.
 */
#pragma once

// Shared fixtures of the layer tests: samples built in memory and a slot rendered directly.

#include "EngineRecords.h"
#include "LayerBlock.h"
#include "RenderSnapshot.h"
#include "SampleData.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace layertest
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

inline std::shared_ptr<pliven::SampleData> makeSample (std::vector<float> left, std::vector<float> right = {})
{
    auto s = std::make_shared<pliven::SampleData>();
    // A mono sample gets the same data on both channels.
    if (right.empty())
        right = left;
    s->frames = (int32_t) left.size();
    s->left = std::move (left);
    s->right = std::move (right);
    s->rate = rate;
    s->sourceRate = rate;
    s->defaultPlay = 3;
    s->defaultWarp = 1;
    s->peak = 1.0f;
    return s;
}

/** Makes the sample a pitched loop and puts into its bank copy `index`, holding `value` on
    every frame. */
inline void addConstantCopy (pliven::SampleData& s, int index, float value)
{
    s.rootPitch = 60.0f;
    auto copy = std::make_unique<pliven::TransposedCopy>();
    copy->scale = 1.0f / 32768.0f;
    // The copy is stored as 16-bit integers scaled back by 1/32768, so value is rounded to the
    // nearest step; for example 0.25 is stored as 8192.
    copy->values.assign ((size_t) s.frames, (int16_t) std::lround (value * 32768.0f));
    s.shiftBank.publish (index, std::move (copy));
}

inline std::vector<float> sine (double hz, int frames, float amplitude = 0.5f)
{
    std::vector<float> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / rate);
    return v;
}

/** A short burst at the start of every interval: value 1 for `width` frames. */
inline std::vector<float> clicks (int frames, int interval, int width = 32)
{
    std::vector<float> v ((size_t) frames, 0.0f);
    // A burst that would run past the end is cut short at frames.
    for (int start = 0; start < frames; start += interval)
        for (int i = start; i < std::min (frames, start + width); ++i)
            v[(size_t) i] = 1.0f;
    return v;
}

/** A one-slot snapshot around a sample. */
inline std::unique_ptr<pliven::RenderSnapshot> makeSnapshot (std::shared_ptr<pliven::SampleData> sample, int slot = 0)
{
    auto snap = std::make_unique<pliven::RenderSnapshot>();
    auto& layer = snap->layers[(size_t) slot];
    layer.kind = pliven::sourceSample;
    layer.start = 0;
    layer.end = sample->frames;
    layer.sliceCount = 1;
    layer.slices[0] = 0;
    layer.slicePitch[0] = -1.0f;
    layer.sample = std::move (sample);
    return snap;
}

inline void setSlices (pliven::RenderLayer& layer, int count)
{
    layer.sliceCount = count;
    for (int i = 0; i < count; ++i)
    {
        // Boundaries are end * i / count, computed in 64 bits; end 96000 with count 4 gives 0,
        // 24000, 48000, 72000. This reads layer.end, so set end before calling.
        layer.slices[(size_t) i] = (int32_t) ((int64_t) layer.end * i / count);
        layer.slicePitch[(size_t) i] = -1.0f;
    }
}

inline pliven::ParamSnapshot defaultParams()
{
    pliven::ParamSnapshot p;
    for (auto& l : p.layers)
    {
        l.gain = 1.0f;
        l.trig = 1;
    }
    return p;
}

inline pliven::BlockTiming stoppedTiming()
{
    pliven::BlockTiming e;
    e.start = 0;
    e.length = 0;
    // 24000 samples per beat, the 120 BPM spacing, even though the song is stopped.
    e.samplesPerBeat = rate * 0.5;
    e.playing = false;
    return e;
}

inline pliven::BlockTiming playingTiming (double bpm, int64_t start = 0, double beat = 0.0)
{
    pliven::BlockTiming e;
    e.start = start;
    // A very large length, so the timing block does not end within a test.
    e.length = 1LL << 40;
    e.beat = beat;
    // For example, 120 BPM gives 24000 samples per beat and 100 BPM gives 28800.
    e.samplesPerBeat = rate * 60.0 / bpm;
    e.playing = true;
    return e;
}

/** Renders one slot from time t0 for `count` samples, cutting chunks at 256, at chunkLimit and
    at the given event times; onChunk runs before each chunk (to carry out events). */
struct SlotRenderer
{
    pliven::LayerBlock block;
    pliven::ParamSnapshot params = defaultParams();
    const pliven::RenderSnapshot* snapshot = nullptr;
    int slot = 0;
    std::vector<float> left, right;

    SlotRenderer() { block.resetToIdle (144); }

    pliven::LayerContext context() const
    {
        return pliven::makeLayerContext (slot, params, snapshot, rate, -1);
    }

    bool noteOn (int64_t time, int32_t id, int note = -1, float velocity = 1.0f, const pliven::BlockTiming* e = nullptr,
                 int stepPitch = 0)
    {
        return block.noteOn (context(), note, stepPitch, velocity, id, time, e, -1);
    }

    /** Renders [t0, t0 + count), calling events(t) at every chunk start; eventTimes cut chunks. */
    void render (int64_t t0, int count, const pliven::BlockTiming& e,
                 const std::function<void (int64_t)>& events = {}, const std::vector<int64_t>& cuts = {})
    {
        const size_t base = left.size();
        left.resize (base + (size_t) count, 0.0f);
        right.resize (base + (size_t) count, 0.0f);
        int offset = 0;
        while (offset < count)
        {
            const int64_t t = t0 + offset;
            // Events run before the chunk length is chosen, so a note placed at t takes effect in
            // the chunk that starts at t.
            if (events)
                events (t);
            int len = std::min (256, count - offset);
            // A cut shortens the chunk so it ends exactly on that time; cuts at or before t are
            // ignored.
            for (auto c : cuts)
                if (c > t && c - t < len)
                    len = (int) (c - t);
            const auto ctx = context();
            // chunkLimit is consulted only while the song plays.
            if (e.playing)
                len = std::min (len, block.chunkLimit (ctx, e, t));
            // Guarantees progress of at least one sample even if a limit returns 0.
            len = std::max (len, 1);
            block.render (ctx, t, len, e, left.data() + base + offset, right.data() + base + offset);
            offset += len;
        }
    }
};

inline int firstAbove (const std::vector<float>& v, float threshold, size_t from = 0)
{
    for (size_t i = from; i < v.size(); ++i)
        if (std::fabs (v[i]) > threshold)
            return (int) i;
    return -1;
}

inline float largestStep (const std::vector<float>& v, size_t from = 1, size_t to = 0)
{
    if (to == 0 || to > v.size())
        to = v.size();
    float m = 0.0f;
    // Starting at 1 or later keeps v[i - 1] in range; a to of 0 means the whole vector.
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        m = std::max (m, std::fabs (v[i] - v[i - 1]));
    return m;
}

/** Frequency by zero crossings with linear interpolation over [from, to). */
inline double measureHz (const std::vector<float>& v, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
        {
            // The crossing is placed by linear interpolation between i - 1 and i. The first
            // crossing only anchors the span, and each later one adds one period, so the result is
            // periods times rate over the span.
            const double x = (double) (i - 1) + v[i - 1] / (double) (v[i - 1] - v[i]);
            if (first < 0.0)
                first = x;
            else
                ++crossings;
            last = x;
        }
    // Returns 0 when fewer than two upward crossings were found.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}
} // namespace layertest
