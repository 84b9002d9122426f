/*
 * Plays the voices of one layer. It resolves a note's play mode, warp mode and pitch, allocates or
 * steals voice slots, and renders each voice a chunk at a time by one of four paths: windowed-sinc
 * resampling, reading a transposed shift-bank copy, or one of two tones or two complex engine
 * slots. A stolen voice is copied, and its remaining fade is pre-rendered into the tail buffers.
 * The resampling loops use a scalar, SSE or AVX2 dot product, with AVX2 picked once at start-up
 * from CPU checks. A spare complex engine can be staged ahead of a note, seeked on a worker thread
 * under an atomic ownership state, and adopted by startVoice when the note's start matches.
 */
#include "KeyDetection.h"
#include "LayerBlock.h"
#include "SampleData.h"
#include "ShiftBank.h"
#include "SincBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The kernel loops use SSE on every x86 target and AVX2 with FMA where the processor has them
// (chosen once at start-up).
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <immintrin.h>
 #define PLIVEN_SINC_SSE 1
 #if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
  #define PLIVEN_SINC_AVX2 1
  // On GCC and Clang the AVX2 functions carry a target attribute, so they compile with AVX2 and
  // FMA even in a build for an older baseline; they run only when cpuHasAvx2 is true.
  #define PLIVEN_AVX2_FUNCTION __attribute__ ((target ("avx2,fma")))
  #define PLIVEN_AVX2_INLINE __attribute__ ((target ("avx2,fma"), always_inline)) inline
 #elif defined(_MSC_VER) && defined(_M_X64)
  #include <intrin.h>
  #define PLIVEN_SINC_AVX2 1
  #define PLIVEN_AVX2_FUNCTION
  // MSVC compiles these intrinsics without any target attribute.
  #define PLIVEN_AVX2_INLINE __forceinline
 #endif
#endif

namespace pliven
{
// Maps a transposition in semitones to a slot 0..14, where 7 means no shift. Whole semitones
// beyond ±7 fold by octaves: 8 becomes -4 (slot 3), 19 becomes 7 (slot 14) and -8 becomes 4 (slot
// 11). Non-finite input gives 7, and the clamp keeps lround in range.
int shiftIndex (float semitones) noexcept
{
    if (! std::isfinite (semitones))
        return 7;
    const float clamped = std::fmax (-1000.0f, std::fmin (1000.0f, semitones));
    long d = std::lround (clamped);
    if (d > 7)
        d = ((d - 8) % 12) - 4;
    else if (d < -7)
        d = 4 - ((-d - 8) % 12);
    return (int) d + 7;
}

namespace
{
    /** Two interpolated-kernel dot products (one per channel): the kernel row for the read
        position is row0 + (row1 - row0) * t. n is a multiple of 8. */
    inline void dotScalar (const float* row0, const float* row1, float t, const float* l, const float* r, int n,
                           float& outL, float& outR) noexcept
    {
        // There is one partial sum per position in each block of eight taps, per channel; they are
        // combined pairwise at the end.
        float aL[8] = {}, aR[8] = {};
        for (int k = 0; k < n; k += 8)
            for (int m = 0; m < 8; ++m)
            {
                // The tap coefficient is blended between the two kernel rows by t, then used for
                // both channels.
                const float c = row0[k + m] + (row1[k + m] - row0[k + m]) * t;
                aL[m] += c * l[k + m];
                aR[m] += c * r[k + m];
            }
        outL = ((aL[0] + aL[1]) + (aL[2] + aL[3])) + ((aL[4] + aL[5]) + (aL[6] + aL[7]));
        outR = ((aR[0] + aR[1]) + (aR[2] + aR[3])) + ((aR[4] + aR[5]) + (aR[6] + aR[7]));
    }

#if PLIVEN_SINC_SSE
    inline float horizontalSum (__m128 v) noexcept
    {
        // With v = [a,b,c,d], movehl gives [c,d,…] and the add gives [a+c, b+d, …]; shuffle 0x55
        // broadcasts lane 1, so the final scalar add yields a+b+c+d.
        __m128 shuffled = _mm_movehl_ps (v, v);
        __m128 sums = _mm_add_ps (v, shuffled);
        shuffled = _mm_shuffle_ps (sums, sums, 0x55);
        return _mm_cvtss_f32 (_mm_add_ss (sums, shuffled));
    }

    inline void dotSse (const float* row0, const float* row1, float t, const float* l, const float* r, int n,
                        float& outL, float& outR) noexcept
    {
        // Two accumulators per channel cover each block of eight taps as two halves of four.
        const __m128 tt = _mm_set1_ps (t);
        __m128 aL0 = _mm_setzero_ps(), aL1 = _mm_setzero_ps(), aR0 = _mm_setzero_ps(), aR1 = _mm_setzero_ps();
        for (int k = 0; k < n; k += 8)
        {
            const __m128 a0 = _mm_loadu_ps (row0 + k), a1 = _mm_loadu_ps (row0 + k + 4);
            const __m128 b0 = _mm_loadu_ps (row1 + k), b1 = _mm_loadu_ps (row1 + k + 4);
            const __m128 c0 = _mm_add_ps (a0, _mm_mul_ps (_mm_sub_ps (b0, a0), tt));
            const __m128 c1 = _mm_add_ps (a1, _mm_mul_ps (_mm_sub_ps (b1, a1), tt));
            aL0 = _mm_add_ps (aL0, _mm_mul_ps (c0, _mm_loadu_ps (l + k)));
            aL1 = _mm_add_ps (aL1, _mm_mul_ps (c1, _mm_loadu_ps (l + k + 4)));
            aR0 = _mm_add_ps (aR0, _mm_mul_ps (c0, _mm_loadu_ps (r + k)));
            aR1 = _mm_add_ps (aR1, _mm_mul_ps (c1, _mm_loadu_ps (r + k + 4)));
        }
        outL = horizontalSum (_mm_add_ps (aL0, aL1));
        outR = horizontalSum (_mm_add_ps (aR0, aR1));
    }
#endif

#if PLIVEN_SINC_AVX2
    PLIVEN_AVX2_INLINE void dotAvx2 (const float* row0, const float* row1, float t, const float* l,
                                                        const float* r, int n, float& outL, float& outR) noexcept
    {
        const __m256 tt = _mm256_set1_ps (t);
        __m256 aL0 = _mm256_setzero_ps(), aL1 = _mm256_setzero_ps();
        __m256 aR0 = _mm256_setzero_ps(), aR1 = _mm256_setzero_ps();
        int k = 0;
        // Each pass takes 16 taps. Because n is a multiple of 8, at most one 8-tap block is left
        // for the branch below; with n = 24, one pass covers taps 0..15 and the branch covers
        // 16..23.
        for (; k + 16 <= n; k += 16)
        {
            const __m256 a0 = _mm256_loadu_ps (row0 + k), a1 = _mm256_loadu_ps (row0 + k + 8);
            const __m256 c0 = _mm256_fmadd_ps (_mm256_sub_ps (_mm256_loadu_ps (row1 + k), a0), tt, a0);
            const __m256 c1 = _mm256_fmadd_ps (_mm256_sub_ps (_mm256_loadu_ps (row1 + k + 8), a1), tt, a1);
            aL0 = _mm256_fmadd_ps (c0, _mm256_loadu_ps (l + k), aL0);
            aL1 = _mm256_fmadd_ps (c1, _mm256_loadu_ps (l + k + 8), aL1);
            aR0 = _mm256_fmadd_ps (c0, _mm256_loadu_ps (r + k), aR0);
            aR1 = _mm256_fmadd_ps (c1, _mm256_loadu_ps (r + k + 8), aR1);
        }
        if (k < n)
        {
            const __m256 a0 = _mm256_loadu_ps (row0 + k);
            const __m256 c0 = _mm256_fmadd_ps (_mm256_sub_ps (_mm256_loadu_ps (row1 + k), a0), tt, a0);
            aL0 = _mm256_fmadd_ps (c0, _mm256_loadu_ps (l + k), aL0);
            aR0 = _mm256_fmadd_ps (c0, _mm256_loadu_ps (r + k), aR0);
        }
        // Both accumulators of a channel are added, and the 256-bit sum is folded to 128 bits
        // before the four-lane sum.
        const __m256 sL = _mm256_add_ps (aL0, aL1), sR = _mm256_add_ps (aR0, aR1);
        outL = horizontalSum (_mm_add_ps (_mm256_castps256_ps128 (sL), _mm256_extractf128_ps (sL, 1)));
        outR = horizontalSum (_mm_add_ps (_mm256_castps256_ps128 (sR), _mm256_extractf128_ps (sR, 1)));
    }

    // AVX2 and FMA are usable only if the CPU reports them and the OS saves the wider registers.
    // On MSVC this checks CPUID leaf 1 (FMA, OSXSAVE and AVX bits), XCR0 bits 1 and 2 through
    // xgetbv, and leaf 7 EBX bit 5 for AVX2.
    bool detectAvx2() noexcept
    {
 #if defined(_MSC_VER) && ! defined(__clang__)
        int info[4] = {};
        __cpuid (info, 0);
        // Leaf 7 must exist before it is queried.
        if (info[0] < 7)
            return false;
        __cpuid (info, 1);
        const bool fma = (info[2] & (1 << 12)) != 0;
        const bool osxsave = (info[2] & (1 << 27)) != 0;
        const bool avx = (info[2] & (1 << 28)) != 0;
        if (! (fma && osxsave && avx) || (_xgetbv (0) & 6) != 6)
            return false;
        __cpuidex (info, 7, 0);
        return (info[1] & (1 << 5)) != 0;
 #else
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
 #endif
    }

    // Evaluated once during static initialisation, so each run pays only a bool test to pick its
    // loop.
    const bool cpuHasAvx2 = detectAvx2();
#endif

    /** Reads a run of output samples through one kernel: position advances by `advance` per
        sample; each read is scaled by its gain and by the linear fade before the region edge.
        Returns the index at which the voice reached its region edge, or count. Near the ends of
        the sample the bank's bounded read is used. */
#define PLIVEN_RESAMPLE_RUN(NAME, ATTRIBUTES, DOT)                                                              \
    ATTRIBUTES int NAME (const SincBank& bank, const SincBank::Kernel& kernel, const SampleData& s, double& position, \
                         double step, double advance, double edgeScale, bool reverse, double regionStart,         \
                         double regionEnd, const float* gains, int count, float* l, float* r) noexcept          \
    {                                                                                                            \
        const int n = kernel.taps;                                                                               \
        const int64_t frames = s.frames;                                                                         \
        const float* left = s.left.data();                                                                       \
        const float* right = s.right.data();                                                                     \
        const float* coefficients = kernel.coefficients.data();                                                  \
        double p = position;                                                                                     \
        int i = 0;                                                                                               \
        for (; i < count; ++i)                                                                                   \
        {                                                                                                        \
            const double distance = reverse ? p - regionStart : regionEnd - p;                                   \
            if (! (distance > 0.0) && ! (reverse && distance == 0.0))                                            \
                break;                                                                                           \
            float sl, sr;                                                                                        \
            const double whole = std::floor (p);                                                                 \
            const int64_t first = (int64_t) whole - n / 2 + 1;                                                   \
            if (first >= 0 && first + n <= frames && (n & 7) == 0)                                               \
            {                                                                                                    \
                const float phi = (float) (p - whole) * 256.0f;                                                  \
                int j = (int) phi;                                                                               \
                j = j > 255 ? 255 : (j < 0 ? 0 : j);                                                             \
                const float* row0 = coefficients + (size_t) j * (size_t) n;                                      \
                DOT (row0, row0 + n, phi - (float) j, left + first, right + first, n, sl, sr);                   \
            }                                                                                                    \
            else                                                                                                 \
                bank.read (s, p, step, sl, sr);                                                                  \
            const double edge = distance * edgeScale;                                                            \
            const float g = edge < 1.0 ? gains[i] * (float) edge : gains[i];                                     \
            l[i] += g * sl;                                                                                      \
            r[i] += g * sr;                                                                                      \
            p += advance;                                                                                        \
        }                                                                                                        \
        position = p;                                                                                            \
        return i;                                                                                                \
    }

#if PLIVEN_SINC_SSE
    // Each generated loop stops a forward voice once regionEnd - p is no longer positive, while a
    // reverse voice still reads at p == regionStart; a NaN distance also stops. The inline dot
    // product runs only when all n taps from floor(p) - n/2 + 1 lie inside the sample and n is a
    // multiple of 8. For example, p = 10.3 and n = 16 read frames 3..18, and phi = 76.8 blends row
    // 76 with row 77 by 0.8. With j = 255, row 256 is read.
    PLIVEN_RESAMPLE_RUN (resampleRunBase, , dotSse)
#else
    PLIVEN_RESAMPLE_RUN (resampleRunBase, , dotScalar)
#endif
#if PLIVEN_SINC_AVX2
    PLIVEN_RESAMPLE_RUN (resampleRunAvx2, PLIVEN_AVX2_FUNCTION, dotAvx2)
#endif
#undef PLIVEN_RESAMPLE_RUN

    int resampleRun (const SincBank& bank, const SincBank::Kernel& kernel, const SampleData& s, double& position,
                     double step, double advance, double edgeScale, bool reverse, double regionStart, double regionEnd,
                     const float* gains, int count, float* l, float* r) noexcept
    {
#if PLIVEN_SINC_AVX2
        // Both builds take the same arguments and return the index where the run stopped.
        if (cpuHasAvx2)
            return resampleRunAvx2 (bank, kernel, s, position, step, advance, edgeScale, reverse, regionStart,
                                    regionEnd, gains, count, l, r);
#endif
        return resampleRunBase (bank, kernel, s, position, step, advance, edgeScale, reverse, regionStart, regionEnd,
                                gains, count, l, r);
    }

    /** Reads a looping voice backwards for count samples. Below the region start the read goes
        on from the region end: the two are one point of the loop, so nothing fades at them and
        the kernel reads across the join from the other end of the loop. */
    void readLoopBackwards (const SincBank& bank, const SincBank::Kernel& kernel, const SampleData& s, LayerVoice& v,
                            double step, double edgeScale, const float* gains, int count, float* l, float* r) noexcept
    {
        const double loopStart = v.regionStart, loopEnd = v.regionEnd;
        const double loopFrames = loopEnd - loopStart;
        // Positions whose kernel lies wholly inside the loop; the runs there have no lower edge.
        const double insideFrom = loopStart + kernel.taps / 2 - 1, insideTo = loopEnd - kernel.taps / 2;
        // Passing minus infinity as the region start makes the reverse distance infinite, so
        // resampleRun neither stops nor fades inside the loop.
        const double noEdge = -std::numeric_limits<double>::infinity();
        for (int done = 0; done < count;)
        {
            const double into = v.position - loopStart;
            // The position is wrapped into [loopStart, loopEnd) before every step; in a loop of
            // 100..1100, position 99.5 becomes 1099.5.
            v.position = loopStart + into - loopFrames * std::floor (into / loopFrames);
            if (v.position >= insideFrom && v.position < insideTo)
            {
                // This counts the samples read before the position drops below insideFrom: at 200
                // with insideFrom 115 and step 1.5 it is floor(85/1.5) + 1 = 57, and the last read
                // is at 116.
                const double untilJoin = std::floor ((v.position - insideFrom) / step) + 1.0;
                const int run = (int) std::min ((double) (count - done), untilJoin);
                resampleRun (bank, kernel, s, v.position, step, -step, edgeScale, true, noEdge, loopEnd, gains + done,
                             run, l + done, r + done);
                done += run;
            }
            else
            {
                float sl, sr;
                // Near the join, samples are read one at a time with no edge fade. This function
                // never ends the voice; only the envelope or fade in renderVoice does.
                bank.readLooped (s, v.regionStart, v.regionEnd, v.position, step, sl, sr);
                l[done] += gains[done] * sl;
                r[done] += gains[done] * sr;
                v.position -= step;
                ++done;
            }
        }
    }

    int sliceFallback (const SampleData* s) noexcept
    {
        // Slices fall back to the tones warp for a tonal sample and to the complex warp otherwise,
        // including when there is no sample.
        return s != nullptr && s->tonal ? (int) LayerBlock::warpTones : (int) LayerBlock::warpComplex;
    }
}

//==============================================================================
void LayerBlock::prepareEngines (double rate, double stepPhase)
{
    // The rate is kept for the complex voice's end test in renderVoice. Any staged spare start is
    // forgotten, so startVoice will not adopt it.
    engineRate = rate;
    for (auto& e : complexVoices)
        e.prepare (rate, stepPhase);
    spare.prepare (rate, stepPhase);
    spareStart = {};
    lastStepPitch = 0;
}

void LayerBlock::resetToIdle (int declickLength) noexcept
{
    for (auto& e : tones)
        e.stop();
    for (auto& e : complexVoices)
        e.stop();
    spare.stop();
    // Ownership of the stopped spare returns to the audio side.
    spareOwner.store (spareWithAudio, std::memory_order_relaxed);
    spareStart = {};
    lastStepPitch = 0;
    for (auto& v : voices)
    {
        // Every voice slot is cleared, keeping only the declick length passed in.
        v = LayerVoice {};
        v.declickLength = declickLength;
    }
    heldCount = 0;
    for (auto& h : held)
        h = 0;
    gateEnv = 0.0f;
    gateGain = 1.0f;
    targetPitch = currentPitch = 0.0f;
    root = -1.0f;
    started = false;
    noteOnCount = 0;
    lastTriggerTime = longAgo;
    lastLoop = -1;
    lastSlice = -1;
    lastShift = -1;
    continuousVoice = -1;
    freeBeat = 0.0;
    freeRunning = false;
    for (auto& f : filterState)
        f = 0.0f;
    level = -1.0f;
    tone = pan = 0.0f;
    tailLength = 0;
    // A tailLength of 0 together with zeroed tail buffers means no tail is pending.
    std::memset (tailL, 0, sizeof (tailL));
    std::memset (tailR, 0, sizeof (tailR));
}

int LayerBlock::resolvePlay (const LayerContext& ctx) noexcept
{
    int play = ctx.params.play;
    // playAuto takes the sample's default, or playHit when there is no sample.
    if (play == playAuto)
        play = ctx.sample != nullptr ? ctx.sample->defaultPlay : (int) playHit;
    return play;
}

int LayerBlock::effectiveWarp (const LayerContext& ctx, int play) noexcept
{
    const SampleData* s = ctx.sample;
    int w = ctx.params.warp;
    // Order matters here. Auto and out-of-range values resolve first, and reverse then forces
    // repitch before any other check. Each later warp falls back when its needs are unmet: tones
    // needs at least four pitch marks, beats needs gate play with locked slices, and slice needs a
    // shift bank plus either non-gate play or locked slices.
    if (w == warpAuto)
        w = s != nullptr ? s->defaultWarp : (int) warpRepitch;
    if (w < warpRepitch || w > warpSlice)
        w = warpRepitch;
    if (ctx.params.reverse)
        return warpRepitch;
    // Locked slices means a tempo-locked layer with at least two slices.
    const bool lockedSlices = ctx.layer != nullptr && ctx.layer->tempoLocked && ctx.sliceCount >= 2;
    if (w == warpTones && (s == nullptr || s->pitchMarks.size() < 4))
        w = warpRepitch;
    if (w == warpBeats && ! (play == playGate && lockedSlices))
        w = warpRepitch;
    if (w == warpSlice && ! (s != nullptr && wantsShiftBank (*s) && (play != playGate || lockedSlices)))
        w = sliceFallback (s);
    return w;
}

int LayerBlock::warpAtPitch (const LayerContext& ctx, int warp, float pitch) noexcept
{
    if (warp != warpSlice || ctx.sample == nullptr)
        return warp;
    // Slice warp is kept only when the pitch maps to slot 7 or that slot's copy exists; otherwise
    // the tones or complex fallback applies.
    const int index = shiftIndex (pitch);
    if (index == 7 || ctx.sample->shiftBank.copy (index) != nullptr)
        return warp;
    return sliceFallback (ctx.sample);
}

float LayerBlock::notePitch (const LayerContext& ctx, int note, float stepPitch, float rootIn, float& usedRoot) const noexcept
{
    // In note mode, the result is the note's distance from the root folded into the nearest
    // octave, plus the step and layer pitch; note 67 with root 60 gives 7, folded to 7 - 12 = -5.
    // Otherwise the key shift from the sample's key to the song key may be added. The result is
    // clamped to ±36, and non-finite results become 0.
    float e = stepPitch + ctx.params.pitch;
    float result;
    if (ctx.params.notes && note >= 0)
    {
        float r = rootIn;
        // A negative or NaN root falls back to the layer's root note, or to 60 without a layer.
        if (! (r >= 0.0f))
            r = ctx.layer != nullptr ? ctx.layer->rootNote : 60.0f;
        if (! std::isfinite (r))
            r = 60.0f;
        float d = (float) note - r;
        if (ctx.params.fold)
            d = d - 12.0f * std::round (d / 12.0f);
        usedRoot = r;
        result = d + e;
    }
    else
    {
        // usedRoot reports -1 when not in note mode, and otherwise the root actually applied.
        usedRoot = -1.0f;
        if (ctx.params.key && ctx.sample != nullptr)
            e += (float) keyShift (ctx.sample->key, ctx.songKey);
        result = e;
    }
    if (! std::isfinite (result))
        result = 0.0f;
    return std::fmax (-36.0f, std::fmin (36.0f, result));
}

//==============================================================================
void LayerBlock::stealIntoTail (LayerVoice& victim) noexcept
{
    if (! victim.active || victim.sample == nullptr)
        return;
    // The victim is copied so its remaining fade can be pre-rendered while the slot itself is
    // reused. A continuous voice has the current gate level baked into its gain.
    LayerVoice tail = victim;
    if (tail.continuous)
        tail.gain *= gateEnv;
    tail.startFade();
    // At most maxTail samples are rendered, in pieces of up to maxChunk, which is all renderVoice
    // takes per call; rendering stops early if the copy ends.
    int length = std::min (tail.fadeCount, (int32_t) maxTail);
    int offset = 0;
    while (offset < length && tail.active)
    {
        const int part = std::min (maxChunk, length - offset);
        // renderVoice adds into the buffers, so tails from several steals mix. For an engine
        // voice, the copy drives the same engine slot as the victim.
        tail.active = renderVoice (tail, part, tailL + offset, tailR + offset);
        offset += part;
    }
    // tailLength only grows, so it covers the longest pending tail.
    tailLength = std::max (tailLength, (int32_t) offset);
}

int LayerBlock::allocVoice (int type, double rate) noexcept
{
    int engine = 0;
    // Tones and complex voices each have two engine slots, and the slot is chosen before the
    // voice.
    if (type == LayerVoice::tonesEngine || type == LayerVoice::complexEngine)
    {
        int on0 = -1, on1 = -1;
        for (int i = 0; i < numVoices; ++i)
        {
            const auto& v = voices[(size_t) i];
            if (v.active && v.type == type)
                (v.engine == 0 ? on0 : on1) = i;
        }
        if (on0 < 0)
            engine = 0;
        else if (on1 < 0)
            engine = 1;
        else
        {
            auto& v0 = voices[(size_t) on0];
            auto& v1 = voices[(size_t) on1];
            // When both slots are busy, slot 1 is stolen only if its voice is fading or released
            // and slot 0's voice is not; otherwise slot 0 is stolen. The stolen voice goes into
            // the tail first.
            const bool old1 = v1.fading() || v1.released;
            const bool old0 = v0.fading() || v0.released;
            if (old1 && ! old0)
            {
                stealIntoTail (v1);
                v1.active = false;
                engine = 1;
            }
            else
            {
                stealIntoTail (v0);
                v0.active = false;
                engine = 0;
            }
        }
    }

    int chosen = -1;
    // The first inactive slot wins; a voice just stolen for its engine is now inactive and may be
    // picked here.
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (! voices[(size_t) i].active)
            chosen = i;
    if (chosen < 0)
    {
        float quietest = 0.0f;
        for (int i = 0; i < numVoices; ++i)
        {
            const auto& v = voices[(size_t) i];
            // With no free slot, the quietest voice is stolen. Its score is envelope times gain,
            // with a fading voice weighted by 0.1; NaN scores count as 0, and ties keep the lower
            // index.
            float score = v.envelope * v.gain * (v.fading() ? 0.1f : 1.0f);
            if (! (score == score))
                score = 0.0f;
            if (chosen < 0 || score < quietest)
            {
                chosen = i;
                quietest = score;
            }
        }
        stealIntoTail (voices[(size_t) chosen]);
    }

    auto& v = voices[(size_t) chosen];
    v = LayerVoice {};
    v.type = (uint8_t) type;
    v.engine = (uint8_t) engine;
    // Declick lasts 3 ms but never fewer than 16 samples; at 48000 Hz that is 144.
    v.declickLength = std::max (16, (int) (0.003 * rate));
    if (continuousVoice == chosen)
        continuousVoice = -1;
    return chosen;
}

namespace
{
    /** Frames from..to of a sample that a voice may play: g and h; false when under 8 frames. */
    bool playableRegion (const SampleData& s, int64_t from, int64_t to, int64_t& g, int64_t& h) noexcept
    {
        // Example: a 1000-frame sample with from 995 and to 2000 gives g 995 and h 1000, only five
        // frames, so it is refused. A negative from clamps to 0.
        const int64_t F = s.frames;
        g = F < 2 ? 0 : std::min (from, F - 1);
        if (from < 0)
            g = 0;
        h = std::max (g, std::min (to, F));
        return h - g >= 8;
    }
}

int LayerBlock::startVoice (const LayerContext& ctx, int warp, int64_t a, int64_t b, float pitch, float rootIn,
                            float gain, int32_t noteId, bool continuous, double speed, int slice) noexcept
{
    const SampleData* s = ctx.sample;
    int64_t g = 0, h = 0;
    // Returns -1 with no slot taken when there is no sample or the region is under eight frames.
    if (s == nullptr || ! playableRegion (*s, a, b, g, h))
        return -1;

    const bool reverse = ctx.params.reverse;
    // Reverse always uses the resampler. Beats and repitch also resample, tones and complex use an
    // engine slot, and slice reads a shift-bank copy.
    int type = LayerVoice::resampler;
    int bankIndex = 7;
    if (! reverse)
    {
        if (warp == warpTones) type = LayerVoice::tonesEngine;
        else if (warp == warpComplex) type = LayerVoice::complexEngine;
        else if (warp == warpSlice)
        {
            type = LayerVoice::shiftBank;
            bankIndex = shiftIndex (pitch);
        }
    }

    const int index = allocVoice (type, ctx.rate);
    auto& v = voices[(size_t) index];
    if (type == LayerVoice::shiftBank)
    {
        // For shift-bank voices the engine field holds the bank slot 0..14, not an engine slot; a
        // null copy makes renderVoice read the sample itself.
        v.engine = (uint8_t) bankIndex;
        v.copy = s->shiftBank.copy (bankIndex);
    }
    v.active = true;
    v.sample = s;
    v.noteId = noteId;
    v.slice = slice;
    v.continuous = continuous;
    v.regionStart = (int32_t) g;
    v.regionEnd = (int32_t) h;
    v.reverse = reverse;
    v.root = rootIn;
    v.gain = std::isfinite (gain) ? gain : 0.0f;
    v.pitch = pitch;
    v.speed = speed;
    // Example: pitch 12 gives ratio 2, so two source frames are read per output sample.
    v.ratio = std::pow (2.0, (double) pitch / 12.0);
    // Reverse starts on the last playable frame, h - 1.
    v.position = reverse ? (double) (h - 1) : (double) g;
    // The attack is 1 ms for continuous voices; otherwise it is the attack parameter, at least 0.5
    // ms. It lasts at least 8 samples; 10 ms at 48000 Hz gives a step of 1/480.
    const double A = continuous ? 0.001 : std::max ((double) ctx.params.attack, 0.0005);
    v.attackStep = (float) (1.0 / std::max (ctx.rate * A, 8.0));
    // exp(-6.9) is about 0.001, so the envelope falls about 60 dB over the release time, which is
    // at least 32 samples.
    v.releaseFactor = (float) std::exp (-6.9 / std::max ((double) ctx.params.release * ctx.rate, 32.0));
    // Tune and formant are stored per block, so every engine voice renders with the latest values.
    warpTune = ctx.params.tune;
    warpFormant = ctx.params.formant;
    // Continuous voices keep their engine running rather than restarting it.
    if (! continuous && type == LayerVoice::tonesEngine)
        tones[v.engine & 1].start (s, (double) g, speed, (int) h);
    else if (! continuous && type == LayerVoice::complexEngine)
    {
        auto& engine = complexVoices[v.engine & 1];
        const ComplexStart start { s, g, h, pitch, warpFormant };
        // A complex start at normal speed that matches the start staged by seekAhead reuses the
        // spare's prepared state, as long as the worker no longer holds it.
        if (speed == 1.0 && spareStart == start && ! spareIsWorkers())
        {
            engine.adopt (spare);
            spareStart = {};
        }
        else
            engine.start (s, (double) g, speed, (int) g, (int) h, 0.0, pitch, warpFormant, s->tonal);
    }
    if (continuous)
        continuousVoice = index;
    return index;
}

LayerBlock::ComplexStart LayerBlock::complexStartOf (const LayerContext& ctx, const NoteStart& start) noexcept
{
    int64_t g = 0, h = 0;
    // An empty ComplexStart means there is nothing to stage. The g and h come from the same
    // playableRegion call startVoice makes, so spareStart == start can match later.
    if (start.warp != warpComplex || ctx.sample == nullptr || ctx.params.reverse
        || ! playableRegion (*ctx.sample, start.from, start.to, g, h))
        return {};
    return { ctx.sample, g, h, start.pitch, ctx.params.formant };
}

void LayerBlock::seekAhead (const ComplexStart& start) noexcept
{
    // Nothing is staged while the worker holds the spare; start.sample must be non-null.
    if (spareIsWorkers())
        return;
    // Clearing first means a failed stageStart leaves no staged start behind.
    spareStart = {};
    if (! spare.stageStart (start.sample, start.from, (int) start.from, (int) start.to, start.pitch, start.formant,
                            start.sample->tonal))
        return;
    spareStart = start;
    // The release store publishes the staged state to whichever thread claims it in
    // seekHandedOverSpare.
    spareOwner.store (spareHandedOver, std::memory_order_release);
}

bool LayerBlock::spareIsWorkers() noexcept
{
    // Ownership cycles: withAudio, then handedOver (seekAhead), then seeking and ready
    // (seekHandedOverSpare), then back to withAudio here. The acquire load makes the worker's seek
    // results visible before a ready spare is taken back.
    const int owner = spareOwner.load (std::memory_order_acquire);
    if (owner == spareReady)
        spareOwner.store (spareWithAudio, std::memory_order_relaxed);
    return owner == spareHandedOver || owner == spareSeeking;
}

bool LayerBlock::seekHandedOverSpare() noexcept
{
    int expected = spareHandedOver;
    // The compare-exchange lets only one caller move a handed-over spare into seeking; in any
    // other state it returns false without touching the spare.
    if (! spareOwner.compare_exchange_strong (expected, spareSeeking, std::memory_order_acquire))
        return false;
    spare.seekStaged();
    // This release store pairs with the acquire load in spareIsWorkers.
    spareOwner.store (spareReady, std::memory_order_release);
    return true;
}

void LayerBlock::mixEngine (int endAt, float* l, float* r) noexcept
{
    // Only the first endAt samples are mixed; the rest were cut by the envelope or fade.
    for (int i = 0; i < endAt; ++i)
    {
        l[i] += gains[i] * engineL[i];
        r[i] += gains[i] * engineR[i];
    }
}

bool LayerBlock::renderVoice (LayerVoice& v, int n, float* l, float* r) noexcept
{
    // Returns whether the voice is still active. It adds into l and r and never overwrites them.
    if (! v.active || v.sample == nullptr)
        return false;
    // A caller with more than maxChunk samples must call again, as stealIntoTail does.
    n = std::min (n, (int) maxChunk);

    // Envelope, release and declick fade per sample, into the gain array.
    int endAt = n;
    // A declick length of 0 is treated as 1, so the divisions below stay finite.
    const float declick = (float) std::max (1, (int) v.declickLength);
    float envelope = v.envelope;
    int32_t fadeCount = v.fadeCount;
    const float gain = v.gain;
    if (fadeCount <= 0 && ! v.released && envelope >= 1.0f)
    {
        // Sustaining: a constant gain.
        for (int i = 0; i < n; ++i)
            gains[i] = gain;
    }
    else
    {
        const bool released = v.released;
        const float attackStep = v.attackStep, releaseFactor = v.releaseFactor;
        const float fadeScale = 1.0f / declick;
        for (int i = 0; i < n; ++i)
        {
            float fade = 1.0f;
            if (fadeCount > 0)
            {
                // A fade ends the voice when its count reaches 1. Until then the gain drops by
                // 1/declick per sample.
                if (fadeCount <= 1)
                {
                    endAt = i;
                    break;
                }
                --fadeCount;
                fade = (float) fadeCount * fadeScale;
            }
            if (released)
            {
                envelope *= releaseFactor;
                // Release ends once the envelope is below 0.0001, about -80 dB.
                if (envelope < 0.0001f)
                {
                    endAt = i;
                    break;
                }
            }
            else
                envelope = std::min (1.0f, envelope + attackStep);
            gains[i] = envelope * gain * fade;
        }
    }
    v.envelope = envelope;
    v.fadeCount = fadeCount;

    const SampleData& s = *v.sample;
    bool ended = endAt < n;

    if (v.type == LayerVoice::shiftBank)
    {
        // Without a copy (no transposition) the voice reads the sample itself; a transposition
        // whose copy is still rendering never gets here (warpAtPitch picks another warp).
        const TransposedCopy* copy = v.copy;
        const bool untransposed = copy == nullptr;
        const int64_t copyFrames = untransposed ? (int64_t) s.frames : copy->frames();
        // Reading stops at the region end or at the end of the copy or sample, whichever comes
        // first.
        const int64_t stop = std::min ((int64_t) v.regionEnd, copyFrames);
        int64_t p = (int64_t) v.position;
        int i = 0;
        for (; i < endAt; ++i)
        {
            if (p >= stop || p < 0)
            {
                ended = true;
                break;
            }
            float sl, sr;
            if (untransposed)
            {
                sl = s.left[(size_t) p];
                sr = s.right[(size_t) p];
            }
            else if (copy->stereo)
            {
                // Stereo copies interleave left and right, and every copy value is multiplied by
                // the copy's scale.
                sl = copy->values[(size_t) (2 * p)] * copy->scale;
                sr = copy->values[(size_t) (2 * p + 1)] * copy->scale;
            }
            else
                sl = sr = copy->values[(size_t) p] * copy->scale;
            // The last declick frames before the region end fade linearly; with declick 144 and 72
            // frames left, the edge gain is 0.5.
            const float edge = std::min (1.0f, (float) (v.regionEnd - p) / declick);
            const float g = gains[i] * edge;
            l[i] += g * sl;
            r[i] += g * sr;
            ++p;
        }
        v.position = (double) p;
    }
    else if (v.type == LayerVoice::tonesEngine)
    {
        auto& tonesEngine = tones[v.engine & 1];
        // The engine renders all n samples even if the envelope ended earlier; only endAt of them
        // are mixed.
        tonesEngine.render (engineL, engineR, n, v.speed, v.pitch, v.root, warpTune, warpFormant);
        mixEngine (endAt, l, r);
        if (tonesEngine.done())
            ended = true;
    }
    else if (v.type == LayerVoice::complexEngine)
    {
        auto& complexEngine = complexVoices[v.engine & 1];
        complexEngine.render (engineL, engineR, n, v.speed, v.pitch, warpFormant, s.tonal);
        mixEngine (endAt, l, r);
        // A one-shot complex voice ends once the engine's input passes the region end by 0.12
        // times the engine rate, e.g. 5760 frames at 48000 Hz.
        if (! v.continuous && complexEngine.inputTime > v.regionEnd + 0.12 * engineRate)
            ended = true;
    }
    else
    {
        // Ratios below 0.01 are raised so the step stays positive, and the kernel is chosen from
        // the step.
        const double step = std::max (v.ratio, 0.01);
        const SincBank& bank = SincBank::get();
        const auto& kernel = bank.kernels[(size_t) SincBank::kernelFor (step)];
        // Edge distance is in source frames; dividing by step turns it into output samples, so the
        // fade spans declick output samples at any pitch. With step 2 and declick 144, a distance
        // of 144 frames gives 0.5.
        const double edgeScale = 1.0 / (step * declick);
        if (v.loops)
            readLoopBackwards (bank, kernel, s, v, step, edgeScale, gains, endAt, l, r);
        else
        {
            const bool reverse = v.reverse;
            const int done = resampleRun (bank, kernel, s, v.position, step, reverse ? -step : step, edgeScale,
                                          reverse, v.regionStart, v.regionEnd, gains, endAt, l, r);
            // Fewer than endAt samples means the region edge was reached.
            if (done < endAt)
                ended = true;
        }
    }

    if (ended)
        v.active = false;
    return v.active;
}

void LayerBlock::fadeAll() noexcept
{
    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        // A continuous voice takes the current gate level into its gain and stops being continuous
        // before fading.
        if (v.continuous)
        {
            v.gain *= gateEnv;
            v.continuous = false;
        }
        v.startFade();
    }
    // Held notes, gate, continuous voice, slice and loop tracking are all cleared with the fades.
    heldCount = 0;
    gateEnv = 0.0f;
    continuousVoice = -1;
    lastSlice = -1;
    lastLoop = -1;
    freeRunning = false;
}

void LayerBlock::fadeStale (const RenderSnapshot* snapshot) noexcept
{
    // When its sample is stale the staged start is forgotten, and the spare is stopped only while
    // the audio side owns it.
    if (isStale (snapshot, spareStart.sample))
    {
        // The worker reads only the spare's own copy of the seek's input, so a spare it still
        // has is merely forgotten here.
        if (! spareIsWorkers())
            spare.stop();
        spareStart = {};
    }
    for (auto& v : voices)
    {
        // Stale voices fade out rather than stopping at once.
        if (v.active && isStale (snapshot, v.sample))
            v.startFade();
    }
}

int LayerBlock::activeVoiceCount() const noexcept
{
    int count = 0;
    for (const auto& v : voices)
        count += v.active ? 1 : 0;
    return count;
}
} // namespace pliven
