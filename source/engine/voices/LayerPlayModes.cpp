/*
 * Turns one slot's layer settings into a clamped LayerContext and drives a LayerBlock's voices in
 * three ways: Chop notes that each pick a slice, Hit notes (the fallback for any other play value)
 * that play from a start point to the region end, and a Gate loop that follows the song beat or,
 * with the transport stopped, a free-running beat. makeLayerContext runs first and gives noteOn,
 * noteOff, render and chunkLimit their clamped region, slices and parameters. noteOn either plans
 * a voice through planStart or, for Gate, only records held notes and a target pitch that render
 * later glides toward. render picks a slice-based or continuous loop and mixes voices, declick
 * tails, the gate envelope, tone, pan and level into the bus. State carried between calls (held
 * notes, started, pitches, freeBeat, gateEnv and the slice and voice trackers) is reset together
 * once nothing is sounding.
 */
#include "EngineHash.h"
#include "KeyDetection.h"
#include "LayerBlock.h"
#include "SampleAnalysis.h"
#include "SampleData.h"
#include "ToneFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pliven
{
namespace
{
    float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

    // NaN fails v == v and yields the fallback, while infinities clamp to the bounds: clampTo
    // (NaN, 0, 16, 0) gives 0, and clampTo (+inf, 0, 16, 0) gives 16.
    float clampTo (float v, float lo, float hi, float fallback) noexcept
    {
        if (! (v == v))
            return fallback;
        return v < lo ? lo : (v > hi ? hi : v);
    }

    double positiveOr (double v, double fallback) noexcept
    {
        // Zero, negatives, NaN (every comparison is false) and values of 1e12 or more all take the
        // fallback.
        return (v > 1.0e-9 && v < 1.0e12) ? v : fallback;
    }

    /** Song position of output time u in a playing timing entry. */
    double songBeat (const BlockTiming& e, int64_t u, double samplesPerBeat) noexcept
    {
        // Example: e.start 1000, u 13000, samplesPerBeat 24000 gives e.beat + 0.5.
        return (double) (u - e.start) / samplesPerBeat + e.beat;
    }
}

//==============================================================================
LayerParams safeLayerParams (const LayerParams& raw) noexcept
{
    // Starts from a copy so fields not listed here pass through unchanged; each NaN field gets a
    // neutral default instead of a bound.
    LayerParams p = raw;
    p.gain = clampTo (raw.gain, 0.0f, 16.0f, 0.0f);
    p.pan = clampTo (raw.pan, -1.0f, 1.0f, 0.0f);
    p.pitch = clampTo (raw.pitch, -48.0f, 48.0f, 0.0f);
    p.attack = clampTo (raw.attack, 0.0f, 10.0f, 0.002f);
    p.release = clampTo (raw.release, 0.0f, 20.0f, 0.04f);
    p.length = clampTo (raw.length, 0.0f, 1.0f, 1.0f);
    p.tone = clampTo (raw.tone, -1.0f, 1.0f, 0.0f);
    p.start = clampTo (raw.start, 0.0f, 1.0f, 0.0f);
    p.tune = clampTo (raw.tune, 0.0f, 1.0f, 0.5f);
    p.formant = clampTo (raw.formant, -12.0f, 12.0f, 0.0f);
    p.glide = clampTo (raw.glide, 0.0f, 10.0f, 0.0f);
    return p;
}

// The result is -1 or lies in 0..23; values above 11 are r + 12. A key outside 0..11 defers to the
// detected key. Scale 0 takes its half from the detected key: key 9 with detected 14 (or -1) gives
// 21, and with detected 4 gives 9.
int currentSongKey (const ParamSnapshot& params, int detectedKey) noexcept
{
    const int r = params.key;
    if (r < 0 || r > 11)
        return (detectedKey >= 0 && detectedKey <= 23) ? detectedKey : -1;
    if (params.scale == 2)
        return r;
    if (params.scale == 0)
        return (detectedKey >= 0 && detectedKey <= 11) ? r : r + 12;
    return r + 12;
}

// ctx.slot keeps the raw slot, but the index used to read the layer arrays is clamped into
// 0..numSlots-1. ctx.layer is set even when the sample is rejected, so ctx.sample, not ctx.layer,
// tells whether audio can be read.
LayerContext makeLayerContext (int slot, const ParamSnapshot& params, const RenderSnapshot* snapshot,
                               double rate, int detectedKey) noexcept
{
    LayerContext ctx;
    ctx.slot = slot;
    ctx.rate = positiveOr (rate, 48000.0);
    const int index = slot < 0 ? 0 : (slot >= numSlots ? numSlots - 1 : slot);
    ctx.params = safeLayerParams (params.layers[(size_t) index]);
    ctx.layersMode = params.mode == 0;
    ctx.songKey = currentSongKey (params, detectedKey);
    ctx.seed = params.seed;
    if (snapshot != nullptr)
    {
        ctx.stepsPerBar = std::max (1, snapshot->stepsPerBar);
        const RenderLayer& layer = snapshot->layers[(size_t) index];
        ctx.layer = &layer;
        // The sample is used only when both channel buffers hold at least frames samples, so any
        // read between start and end stays inside them.
        if (layer.kind == sourceSample && layer.sample != nullptr && layer.sample->frames > 0
            && (int64_t) layer.sample->left.size() >= layer.sample->frames
            && (int64_t) layer.sample->right.size() >= layer.sample->frames)
        {
            ctx.sample = layer.sample.get();
            const int32_t frames = ctx.sample->frames;
            // Ensures 0 <= start <= end <= frames, even when the stored region is reversed or out
            // of range.
            ctx.start = std::clamp (layer.start, 0, frames);
            ctx.end = std::clamp (layer.end, ctx.start, frames);
            ctx.sliceCount = std::clamp (layer.sliceCount, 0, (int32_t) layer.slices.size());
        }
    }
    return ctx;
}

// An invalid index falls back to the region start, and stored slice frames are clamped into
// start..end.
int32_t LayerContext::sliceFrame (int i) const noexcept
{
    if (layer == nullptr || sliceCount <= 0 || i < 0 || i >= sliceCount)
        return start;
    return std::clamp (layer->slices[(size_t) i], start, end);
}

// The last slice, and any invalid index, end at the region end; otherwise a slice ends where the
// next one begins.
int32_t LayerContext::sliceEnd (int i) const noexcept
{
    if (layer == nullptr || i + 1 >= sliceCount || i < 0)
        return end;
    return std::clamp (layer->slices[(size_t) i + 1], start, end);
}

// -1 marks "no pitch", and a non-finite stored pitch reads as -1 too.
float LayerContext::slicePitch (int i) const noexcept
{
    if (layer == nullptr || sliceCount <= 0 || i < 0 || i >= sliceCount)
        return -1.0f;
    return finiteOr (layer->slicePitch[(size_t) i], -1.0f);
}

//==============================================================================
void LayerBlock::clearTrackers() noexcept
{
    // With -1 in each tracker, the next slice loop always starts a fresh voice (a slice index is
    // never -1), and the continuous loop finds no voice to keep.
    continuousVoice = -1;
    lastSlice = -1;
    lastLoop = -1;
}

// Returns the fraction of the way through the loop, in [0,1). Loop length M is loopBeats, or 4
// when that is NaN, and never below 0.25 beat. Example: beat 5 with M 4 gives 0.25. A stopped
// transport uses freeBeat, and a null timing gives phase 0 and beat 0.
double LayerBlock::loopPhase (const LayerContext& ctx, int64_t T, const BlockTiming* e, double& beat,
                              bool& songPlaying) const noexcept
{
    const double M = std::max (ctx.layer->loopBeats == ctx.layer->loopBeats ? ctx.layer->loopBeats : 4.0, 0.25);
    double o = 0.0;
    songPlaying = false;
    beat = 0.0;
    if (e != nullptr)
    {
        const double spb = positiveOr (e->samplesPerBeat, 24000.0);
        songPlaying = e->playing;
        beat = e->playing ? songBeat (*e, T, spb) : freeBeat;
        if (std::isfinite (beat))
            o = beat / M - std::floor (beat / M);
    }
    return (o >= 0.0 && o < 1.0) ? o : 0.0;
}

bool LayerBlock::noteOn (const LayerContext& ctx, int note, int stepPitch, float velocity, int32_t noteId,
                         int64_t T, const BlockTiming* e, int historyNote) noexcept
{
    // Returns false only here; every playable note is accepted.
    if (! ctx.playable())
        return false;

    const int play = resolvePlay (ctx);
    // With notes on, a note-less step borrows historyNote.
    if (ctx.params.notes && note < 0)
        note = historyNote;
    // Incremented before planStart reads it, so the first note sees count 1 and slice index 0.
    ++noteOnCount;
    lastStepPitch = (int8_t) std::clamp (stepPitch, -128, 127);

    // Maps velocity 0..1 onto gain 0.35..1.0; NaN velocity counts as 1.
    const float gain = clampTo (velocity, 0.0f, 1.0f, 1.0f) * 0.65f + 0.35f;

    if (play == playGate)
    {
        // Up to 8 note ids are held; any beyond that are not tracked, so their noteOff has nothing
        // to remove.
        if (noteId >= 0 && heldCount < 8)
            held[heldCount++] = noteId;
        gateGain = gain;
        float r = -1.0f;
        if (ctx.params.notes && note >= 0)
        {
            double beat = 0.0;
            bool songPlaying = false;
            const double o = loopPhase (ctx, T, e, beat, songPlaying);
            // Pitch is measured on 0.15 s of the region at the loop's current phase: start 0, end
            // 96000, phase 0.25 at 48 kHz analyses frames 24000..31200.
            const int p = ctx.start + (int) ((double) ((int64_t) ctx.end - ctx.start) * o);
            r = regionPitch (*ctx.sample, p, p + (int) (0.15 * ctx.rate));
        }
        targetPitch = notePitch (ctx, note, (float) stepPitch, r, root);
        // Without glide, or on the first note, the pitch jumps at once; otherwise runGateLoop
        // glides currentPitch toward targetPitch.
        if (! started || ctx.params.glide <= 0.0005f)
        {
            currentPitch = targetPitch;
            started = true;
        }
        return true;
    }

    const NoteStart s = planStart (ctx, play, note, stepPitch, T, e, noteOnCount);
    // A Chop note cuts the notes before it; a Tones or Complex note, which owns an engine, too.
    if (play == playChop || s.warp == warpTones || s.warp == warpComplex)
        for (auto& v : voices)
            if (v.active && ! v.continuous && ! v.fading())
                v.startFade();
    // Note voices are non-continuous and start at speed 1.0; Hit voices pass a slice index of -1
    // from the NoteStart default.
    startVoice (ctx, s.warp, s.from, s.to, s.pitch, s.root, gain, noteId, false, 1.0, s.slice);
    return true;
}

NoteStart LayerBlock::planStart (const LayerContext& ctx, int play, int note, int stepPitch, int64_t T,
                                 const BlockTiming* e, uint32_t count) const noexcept
{
    NoteStart s;
    s.warp = effectiveWarp (ctx, play);
    const int64_t J = (int64_t) ctx.end - ctx.start;
    if (play == playChop)
    {
        double beat = 0.0;
        bool songPlaying = false;
        const double o = loopPhase (ctx, T, e, beat, songPlaying);
        // G is at least 1, so the modulo steps below stay defined with no slices; slice 0 then
        // spans the whole region.
        const int G = std::max (1, (int) ctx.sliceCount);
        const uint32_t index = count > 0 ? count - 1 : 0;
        int f = 0;
        switch (ctx.params.order)
        {
            case orderSongPosition:
            {
                // Picks the last slice that starts at or before the phase's frame, so slices must
                // be stored in ascending order for this to find the current one.
                const int64_t p = ctx.start + (int64_t) ((double) J * o);
                for (int i = 0; i < ctx.sliceCount; ++i)
                    if (ctx.sliceFrame (i) <= p)
                        f = i;
                break;
            }
            case orderByNote:
                if (note >= 0)
                {
                    const long rootNote = std::lround (clampTo (ctx.layer->rootNote, -1000.0f, 1000.0f, 60.0f));
                    // Wraps the distance from the layer's root note into 0..G-1, negatives
                    // included: note 58, root 60, G 8 gives ((-2 % 8) + 8) % 8 = 6.
                    f = (int) (((note - rootNote) % G + G) % G);
                }
                else
                    f = (int) (index % (uint32_t) G);
                break;
            case orderRandom:
            {
                // Hashed on the song position (1/48 beat) rather than on a note count, so a
                // looping song plays the same slices on every pass for the same seed.
                uint32_t position = count;
                if (songPlaying && std::isfinite (beat) && std::fabs (beat) < 1.0e12)
                    position = (uint32_t) (int64_t) std::llround (beat * 48.0);
                const uint32_t raw = ((uint32_t) ctx.seed * 2654435761u)
                                   ^ (position * 2048144777u + 1043382332u)
                                   ^ ((uint32_t) ctx.slot * 1028477379u + 1513062451u);
                // Seed, position and slot are mixed, so two slots with the same seed choose
                // different slices.
                f = (int) (hashMix (raw) % (uint32_t) G);
                break;
            }
            case orderInOrder:
            default:
                // Cycles through the slices: count 9 with 8 slices gives index 8 and slice 0.
                f = (int) (index % (uint32_t) G);
                break;
        }
        s.from = ctx.sliceFrame (f);
        s.to = ctx.sliceEnd (f);
        s.slice = f;
        // Under orderByNote the note has already chosen the slice, so notePitch gets -1 instead of
        // the note.
        s.pitch = notePitch (ctx, ctx.params.order == orderByNote ? -1 : note, (float) stepPitch, ctx.slicePitch (f),
                             s.root);
    }
    else
    {
        // Hit, and any other play value.
        s.from = ctx.start + (int64_t) ((double) J * std::clamp ((double) ctx.params.start, 0.0, 0.95));
        // The Hit start above caps params.start at 0.95, leaving at least 5% of the region to
        // play: region 0..100000 with start 0.5 begins at 50000.
        s.to = ctx.end;
        s.pitch = notePitch (ctx, note, (float) stepPitch, -1.0f, s.root);
    }
    s.warp = warpAtPitch (ctx, s.warp, s.pitch);
    // A Complex voice with no pitch or formant shift falls back to plain resampling.
    if (std::fabs (s.pitch) < 0.01f && std::fabs (ctx.params.formant) < 0.01f && s.warp == warpComplex)
        s.warp = warpRepitch;
    return s;
}

void LayerBlock::noteOff (int32_t noteId) noexcept
{
    // Negative ids are never held, so they are ignored.
    if (noteId < 0)
        return;
    // Removes every copy of the id and keeps the remaining held notes in order.
    int kept = 0;
    for (int k = 0; k < heldCount; ++k)
        if (held[k] != noteId)
            held[kept++] = held[k];
    heldCount = kept;
    // Only note voices are released; the continuous Gate loop voice is governed by the gate
    // instead.
    for (auto& v : voices)
        if (v.active && ! v.continuous && v.noteId == noteId)
            v.released = true;
}

//==============================================================================
void LayerBlock::runContinuousLoop (const LayerContext& ctx, double B, const BlockTiming& e, int warp,
                                    float& playhead) noexcept
{
    const double spb = positiveOr (e.samplesPerBeat, 24000.0);
    const RenderLayer& layer = *ctx.layer;
    // Same loop length rule as loopPhase: NaN gives 4 beats, and the floor is 0.25.
    const double M = std::max (layer.loopBeats == layer.loopBeats ? layer.loopBeats : 4.0, 0.25);
    const double J = (double) (ctx.end - ctx.start);
    // Pitch as a speed ratio: +12 semitones gives 2.0.
    const double K = std::pow (2.0, (double) currentPitch / 12.0);

    int type = warp == warpTones ? (int) LayerVoice::tonesEngine
             : (warp == warpComplex ? (int) LayerVoice::complexEngine : (int) LayerVoice::resampler);
    const bool locked = layer.tempoLocked;
    double Q, framesPerBeat;
    if (locked)
    {
        // Tempo-locked, the region is stretched over exactly M beats: J 192000, M 4, spb 24000
        // gives 48000 frames per beat and speed Q 2.0.
        Q = (J / M) / spb;
        framesPerBeat = J / M;
    }
    else
    {
        // Unlocked, the resampler speeds up with pitch (K) while the Tones and Complex engines
        // keep speed 1 and shift pitch themselves.
        Q = type != LayerVoice::resampler ? 1.0 : K;
        framesPerBeat = spb * Q;
    }
    // Frames into the loop: beat 5 with M 4 is 1 beat in, so 48000 frames plus the start offset J
    // * params.start.
    double u = (B - std::floor (B / M) * M) * framesPerBeat + J * ctx.params.start;
    if (locked)
        u = std::fmod (u, std::max (J, 1.0));
    if (! std::isfinite (u))
        u = 0.0;
    const double w = ctx.start + u;
    const double ratio = locked ? Q : K;

    // Reverse plays through the resampler, reading the mirror of the forward position inside
    // the region: the region's audio backwards, with its bar lines on the song's bar lines. A
    // song-locked reversed voice reads round and round its region, so the sound at the region
    // start still lands on the bar line instead of fading out at the region's edge.
    const bool reversed = ctx.params.reverse;
    const double wanted = reversed ? ctx.end - u : w;
    const bool wraps = reversed && locked;
    // One loop pass in source frames: the region when locked, otherwise M beats of output samples.
    const double loopFrames = std::max (1.0, locked ? J : spb * M);

    // Untransposed, unshifted and at its own speed, a Complex loop is the sample itself.
    if (type == LayerVoice::complexEngine && std::fabs (currentPitch) < 0.01f && std::fabs (ctx.params.formant) < 0.01f
        && std::fabs (Q - 1.0) < 0.0001)
        type = LayerVoice::resampler;

    bool keep = false;
    // An existing continuous voice is kept only if its type, sample, direction and wrapping still
    // match and it is not fading; otherwise it is replaced.
    if (continuousVoice >= 0)
    {
        auto& v = voices[(size_t) continuousVoice];
        if (v.active && v.continuous && v.type == type && v.sample == ctx.sample && ! v.fading()
            && v.reverse == reversed && v.loops == wraps)
        {
            if (type == LayerVoice::resampler)
            {
                double drift = wanted - v.position;
                // Wrapping drift is taken to the nearest equivalent position: J 1000 and drift 990
                // becomes -10.
                if (wraps)
                    drift -= J * std::floor (drift / J + 0.5);
                // Within 64 frames the voice is eased 15% of the way per block instead of
                // restarted, which avoids a click at each small timing wobble.
                keep = std::fabs (drift) <= 64.0;
                if (keep)
                {
                    v.position += 0.15 * drift;
                    v.ratio = ratio;
                }
            }
            else if (type == LayerVoice::tonesEngine)
            {
                // Grains follow the song position; a jump re-locates the next grain.
                tones[v.engine & 1].relocate (w);
                keep = true;
            }
            else
            {
                auto& engine = complexVoices[v.engine & 1];
                // Compares the wanted frame with the engine's input time folded into one loop
                // pass, then takes the nearest wrap.
                double drift = w - ctx.start - std::fmod (engine.inputTime - ctx.start, loopFrames);
                drift -= loopFrames * std::floor (drift / loopFrames + 0.5);
                // Kept while within 30 ms and within 5% of the needed speed; the correction is
                // then limited to 2 frames per block.
                keep = std::fabs (drift) <= 0.03 * ctx.rate && std::fabs (v.speed - Q) <= 0.05 * Q;
                if (keep)
                    engine.inputTime += std::clamp (drift, -2.0, 2.0);
            }
            if (keep)
            {
                v.speed = Q;
                v.pitch = currentPitch;
                v.root = root;
            }
        }
    }
    if (! keep)
    {
        // Every continuous voice fades, so at most one new loop voice plays while the old ones die
        // out.
        for (auto& v : voices)
            if (v.active && v.continuous)
                v.startFade();
        continuousVoice = -1;
        const int voiceWarp = type == LayerVoice::tonesEngine ? (int) warpTones
                            : (type == LayerVoice::complexEngine ? (int) warpComplex : (int) warpRepitch);
        // No voice is started with 8 frames or fewer left in the playing direction.
        const bool enoughLeft = reversed ? wanted > ctx.start + 8 : w < ctx.end - 8;
        if (enoughLeft)
        {
            // A reversed voice gets the region start as its start frame; its read position is then
            // set to the mirrored frame below.
            const int index = startVoice (ctx, voiceWarp, reversed ? (int64_t) ctx.start : (int64_t) w, ctx.end,
                                          currentPitch, root, 1.0f, -1, true, Q, -1);
            if (index >= 0)
            {
                auto& v = voices[(size_t) index];
                v.regionStart = ctx.start;
                if (type == LayerVoice::tonesEngine)
                    tones[v.engine & 1].start (ctx.sample, w, Q, std::numeric_limits<int>::max());
                else if (type == LayerVoice::complexEngine)
                    complexVoices[v.engine & 1].start (ctx.sample, w, Q, ctx.start, ctx.end, loopFrames, currentPitch,
                                                       warpFormant, ctx.sample->tonal);
                else
                {
                    v.position = wanted;
                    v.ratio = ratio;
                    v.loops = wraps;
                }
            }
        }
    }
    // Reports progress through the region as 0..1, measured at the mirrored frame when reversed.
    playhead = (float) std::clamp ((wanted - ctx.start) / std::max (J, 1.0), 0.0, 1.0);
}

void LayerBlock::runSliceLoop (const LayerContext& ctx, double B, const BlockTiming& e, int warp, float& playhead) noexcept
{
    const double spb = positiveOr (e.samplesPerBeat, 24000.0);
    const RenderLayer& layer = *ctx.layer;
    const double M = std::max (layer.loopBeats == layer.loopBeats ? layer.loopBeats : 4.0, 0.25);
    const double J = std::max (1.0, (double) (ctx.end - ctx.start));
    // Under Beats warp this ratio is applied to the slice voice; Slice warp passes currentPitch to
    // startVoice and tracks a shift index.
    const double K = std::pow (2.0, (double) currentPitch / 12.0);
    const int shift = warp == warpSlice ? shiftIndex (currentPitch) : -1;

    // L is the beat within the loop, shifted by the start parameter in beats; loopCount says which
    // pass of the loop this is.
    double L = ctx.params.start * M + B;
    const double loopCount = std::floor (L / M);
    L -= loopCount * M;
    if (! std::isfinite (L))
        L = 0.0;
    // The pass number is clamped before conversion so a huge beat cannot overflow int64_t.
    const int64_t loop = std::isfinite (loopCount) ? (int64_t) std::clamp (loopCount, -1.0e15, 1.0e15) : 0;

    // A slice's position in beats along the loop: frame 48000 in a 192000-frame, 4-beat region
    // sits at beat 1.
    auto slicePosition = [&] (int i) { return (double) (ctx.sliceFrame (i) - ctx.start) / J * M; };
    int f = 0;
    for (int i = 0; i < ctx.sliceCount; ++i)
        if (slicePosition (i) <= L + 1e-9)
            f = i;

    // Same slice in the same pass keeps the running voice, unless Slice warp's shift index has
    // changed.
    if (f == lastSlice && loop == lastLoop && ! (warp == warpSlice && shift != lastShift))
    {
        // Beats warp follows pitch changes on the running voice without retriggering it.
        if (warp == warpBeats)
            for (auto& v : voices)
                if (v.active && v.continuous && ! v.fading())
                    v.ratio = K;
    }
    else
    {
        for (auto& v : voices)
            if (v.active && v.continuous)
                v.startFade();
        continuousVoice = -1;
        // Output samples already elapsed in this slice: L 1.1 with the slice at beat 1.0 and spb
        // 24000 gives 2400.
        const double N = (L - slicePosition (f)) * spb;
        // Beats warp reads faster with pitch, so K 2 turns those 2400 samples into 4800 source
        // frames; Slice warp reads them 1:1.
        double offset = warp == warpSlice ? N : K * N;
        // Less than 1.5 samples in, the slice starts at its first frame.
        if (N <= 1.5 || ! std::isfinite (offset))
            offset = 0.0;
        const int32_t frame = ctx.sliceFrame (f);
        const int32_t next = ctx.sliceEnd (f);
        // Skips the voice when fewer than 8 frames of the slice would remain.
        if ((double) frame + offset < (double) next - 8.0)
            startVoice (ctx, warp == warpSlice ? (int) warpSlice : (int) warpRepitch, frame + (int64_t) offset, next,
                        currentPitch, -1.0f, 1.0f, -1, true, 1.0, f);
        // Recorded even when no voice started, so the same slice is not retried within this pass.
        lastSlice = f;
        lastLoop = loop;
        lastShift = shift;
    }
    playhead = (float) std::clamp (L / M, 0.0, 1.0);
}

void LayerBlock::runGateLoop (const LayerContext& ctx, int64_t t, int n, const BlockTiming& e, int warp,
                              float& playhead, bool& playheadSet) noexcept
{
    const double spb = positiveOr (e.samplesPerBeat, 24000.0);
    double B;
    // While the song plays, the beat comes from the transport; once it stops, a free beat counter
    // restarts at 0.
    if (e.playing)
    {
        B = songBeat (e, t, spb);
        freeRunning = false;
    }
    else
    {
        if (! freeRunning)
        {
            freeRunning = true;
            freeBeat = 0.0;
        }
        B = freeBeat;
        // Advances by this block's length: 480 samples at 24000 samples per beat adds 0.02 beat.
        freeBeat += n / spb;
    }
    if (! std::isfinite (B))
        B = 0.0;

    // Without notes, the pitch comes from the pitch parameter plus any key shift; the first block
    // also snaps currentPitch so there is no glide in from zero.
    if (! ctx.params.notes || ! started)
    {
        float P = ctx.params.pitch;
        if (ctx.params.key)
            P += (float) keyShift (ctx.sample->key, ctx.songKey);
        // A non-finite sum becomes 0, and the result is held within ±36 semitones.
        P = std::clamp (finiteOr (P, 0.0f), -36.0f, 36.0f);
        if (! ctx.params.notes)
        {
            targetPitch = P;
            root = -1.0f;
        }
        if (! started)
        {
            targetPitch = currentPitch = P;
            started = true;
        }
    }
    // One-pole glide per block: glide 0.1 s at 48 kHz over 480 samples closes 1 - e^-0.1, about
    // 9.5%, of the gap.
    if (ctx.params.glide > 0.0005f)
        currentPitch += (float) (1.0 - std::exp (-n / (ctx.params.glide * ctx.rate))) * (targetPitch - currentPitch);
    else
        currentPitch = targetPitch;
    if (! std::isfinite (currentPitch))
        currentPitch = targetPitch = 0.0f;

    // The warp is chosen from the glided pitch, so a pitch change can move the loop between slice
    // and continuous playback.
    warp = warpAtPitch (ctx, warp, currentPitch);
    if (warp == warpBeats || warp == warpSlice)
        runSliceLoop (ctx, B, e, warp, playhead);
    else
    {
        // The slice loop starts afresh once it plays again (when the bank's copy has arrived).
        lastSlice = -1;
        runContinuousLoop (ctx, B, e, warp, playhead);
    }
    playheadSet = true;
}

LayerReport LayerBlock::render (const LayerContext& ctx, int64_t t, int n, const BlockTiming& e,
                                float* busL, float* busR) noexcept
{
    LayerReport report;
    // Blocks are capped at maxChunk, which bounds every scratch buffer write below.
    n = std::clamp (n, 0, (int) maxChunk);
    if (n == 0)
        return report;
    warpTune = ctx.params.tune;
    warpFormant = ctx.params.formant;

    const bool playable = ctx.playable();
    bool anyActive = false;
    for (const auto& v : voices)
        anyActive = anyActive || v.active;

    // Nothing playable, no voice, no envelope and no tail: all gate and tracker state resets and
    // the bus is left untouched.
    if (! playable && ! anyActive && gateEnv <= 0.00001f && tailLength == 0)
    {
        clearTrackers();
        started = false;
        freeRunning = false;
        heldCount = 0;
        gateEnv = 0.0f;
        return report;
    }

    std::memset (slotL, 0, sizeof (float) * (size_t) n);
    std::memset (slotR, 0, sizeof (float) * (size_t) n);
    std::memset (contL, 0, sizeof (float) * (size_t) n);
    std::memset (contR, 0, sizeof (float) * (size_t) n);

    // Without a usable sample, a leftover voice still renders as a Hit with plain resampling.
    const int play = ctx.sample != nullptr ? resolvePlay (ctx) : (int) playHit;
    const int warp = ctx.sample != nullptr ? effectiveWarp (ctx, play) : (int) warpRepitch;

    float playhead = -1.0f;
    bool playheadSet = false;
    float Z = 0.0f;
    bool loopRuns = false;

    if (playable && play == playGate)
    {
        // Gate target Z: trig 0 opens while the transport plays; otherwise it opens at the held
        // notes' velocity gain while any note is held.
        Z = ctx.params.trig == 0 ? (e.playing ? 1.0f : 0.0f) : (heldCount > 0 ? gateGain : 0.0f);
        // The loop keeps running while the envelope decays after the gate closes, so the release
        // is heard.
        if (! (Z == 0.0f && gateEnv <= 0.0001f))
        {
            loopRuns = true;
            runGateLoop (ctx, t, n, e, warp, playhead, playheadSet);
        }
    }

    // When the loop stops, its voices fade; note-pitch state survives only for Gate, and free time
    // survives only while notes are held.
    if (! loopRuns)
    {
        for (auto& v : voices)
            if (v.active && v.continuous)
                v.startFade();
        clearTrackers();
        if (play != playGate)
            started = false;
        if (heldCount == 0)
            freeRunning = false;
        Z = 0.0f;
    }

    // Voices: the Gate loop under the gate envelope, notes straight into the slot.
    float h = 0.0f;
    bool voiceActive = false;
    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        voiceActive = true;
        // Continuous voices go to their own buffers so the gate envelope can scale them apart from
        // the note voices.
        if (v.continuous)
            renderVoice (v, n, contL, contR);
        else
        {
            h = std::max (h, v.envelope);
            renderVoice (v, n, slotL, slotR);
            // The first note voice's position serves as the playhead when no loop has set one.
            if (! playheadSet && v.type == LayerVoice::resampler && ctx.end > ctx.start)
            {
                playhead = (float) std::clamp ((v.position - ctx.start) / (double) (ctx.end - ctx.start), 0.0, 1.0);
                playheadSet = true;
            }
        }
    }

    // The declick tails of stolen voices.
    if (tailLength > 0)
    {
        // Mixes out as much tail as fits in this block, shifts the rest down and zeroes the freed
        // end: tail 300 and block 128 leave 172.
        const int used = std::min (n, (int) tailLength);
        for (int i = 0; i < used; ++i)
        {
            slotL[i] += tailL[i];
            slotR[i] += tailR[i];
        }
        const int rest = tailLength - used;
        std::memmove (tailL, tailL + used, sizeof (float) * (size_t) rest);
        std::memmove (tailR, tailR + used, sizeof (float) * (size_t) rest);
        std::memset (tailL + rest, 0, sizeof (float) * (size_t) used);
        std::memset (tailR + rest, 0, sizeof (float) * (size_t) used);
        tailLength = rest;
    }

    // Gate envelope.
    const float rise = (float) (1.0 - std::exp (-3.0 / (std::max ((double) ctx.params.attack, 0.0005) * ctx.rate)));
    // After attack (or release) seconds the envelope has covered about 95% of the step, since e^-3
    // is about 0.05; attack is never under 0.5 ms and release never under 2 ms.
    const float fall = (float) (1.0 - std::exp (-3.0 / (std::max ((double) ctx.params.release, 0.002) * ctx.rate)));
    for (int i = 0; i < n; ++i)
    {
        gateEnv += (Z > gateEnv ? rise : fall) * (Z - gateEnv);
        slotL[i] += contL[i] * gateEnv;
        slotR[i] += contR[i] * gateEnv;
    }
    // Snaps tiny residues to zero so the early exit in render can be reached.
    if (gateEnv < 0.000001f && Z == 0.0f)
        gateEnv = 0.0f;
    if (! std::isfinite (gateEnv))
        gateEnv = 0.0f;

    // Tone, pan and level.
    if (level < 0.0f || ! std::isfinite (level) || ! std::isfinite (tone) || ! std::isfinite (pan))
    {
        // A negative or non-finite state restarts smoothing at the target values rather than
        // carrying garbage forward.
        level = ctx.params.gain;
        tone = ctx.params.tone;
        pan = ctx.params.pan;
    }
    // Tone and pan move 20% per block toward their targets, so the step per second depends on
    // block size.
    tone += 0.2f * (ctx.params.tone - tone);
    pan += 0.2f * (ctx.params.pan - pan);
    const PanLaw gains = PanLaw::of (pan);
    ToneFilter::process (slotL, n, tone, ctx.rate, filterState[0], filterState[1]);
    ToneFilter::process (slotR, n, tone, ctx.rate, filterState[2], filterState[3]);
    // Level follows the gain per sample with a 5 ms time constant.
    const float levelStep = (float) (1.0 - std::exp (-1.0 / (0.005 * ctx.rate)));
    const float targetLevel = ctx.params.gain;
    for (int i = 0; i < n; ++i)
    {
        level += levelStep * (targetLevel - level);
        busL[i] += level * gains.left * slotL[i];
        // With no right bus, the right channel is dropped rather than folded into the left.
        if (busR != nullptr)
            busR[i] += level * gains.right * slotR[i];
    }

    bool stillActive = false;
    for (const auto& v : voices)
        stillActive = stillActive || v.active;

    // Once no voice is left either, the same reset as in the early exit runs here, so the next
    // block can take it.
    if (! loopRuns && ! stillActive)
    {
        gateEnv = 0.0f;
        clearTrackers();
        if (play != playGate)
            started = false;
        if (heldCount == 0)
            freeRunning = false;
    }

    // The playhead is -1 unless something played in this block.
    report.playhead = (voiceActive || loopRuns) ? playhead : -1.0f;
    report.level = std::max (gateEnv, h);
    report.sounded = voiceActive || gateEnv > 0.0001f;
    return report;
}

// Returns how many samples may be rendered before the next slice boundary of a playing Beats or
// Slice gate loop, so a slice change can fall on its exact sample; every other case allows
// maxChunk.
int LayerBlock::chunkLimit (const LayerContext& ctx, const BlockTiming& e, int64_t t) const noexcept
{
    if (! ctx.playable() || ! e.playing)
        return maxChunk;
    const int play = resolvePlay (ctx);
    if (play != playGate)
        return maxChunk;
    const int warp = effectiveWarp (ctx, play);
    if (warp != warpBeats && warp != warpSlice)
        return maxChunk;

    const double spb = positiveOr (e.samplesPerBeat, 24000.0);
    const double M = std::max (ctx.layer->loopBeats == ctx.layer->loopBeats ? ctx.layer->loopBeats : 4.0, 0.25);
    const double J = std::max (1.0, (double) (ctx.end - ctx.start));
    // The same shifted loop phase as runSliceLoop's L, wrapped into 0..M even for negative beats.
    double x = std::fmod (songBeat (e, t, spb) + ctx.params.start * M, M);
    if (x < 0.0)
        x += M;
    if (! std::isfinite (x))
        return maxChunk;
    // Without a later slice, the next boundary is the end of the loop.
    double o = M;
    for (int i = 0; i < ctx.sliceCount; ++i)
    {
        const double position = (double) (ctx.sliceFrame (i) - ctx.start) / J * M;
        if (position > x + 1e-9)
        {
            o = position;
            break;
        }
    }
    // Example: phase 1.1, next slice at 1.5, spb 24000 gives 9600 samples, then capped at
    // maxChunk; the small epsilon keeps rounding error from adding a sample.
    const double samples = std::ceil ((o - x) * spb - 1e-6);
    // Never returns less than 1, even when a boundary is due now or the value is NaN.
    if (! (samples >= 1.0))
        return 1;
    return samples > maxChunk ? (int) maxChunk : (int) samples;
}
} // namespace pliven
