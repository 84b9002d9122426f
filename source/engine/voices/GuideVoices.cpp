// The guide voices: stretches of the track replayed from the guide rings, re-pitched by
// resampling or by a two-tap shifter that keeps time, under an attack-hold-release envelope
// and a one-pole darkening filter. Self layers and ROLL ghosts are made of them.
//
// A voice reads at input-clock positions. The output runs latency samples behind the input
// clock, so a read that keeps pace with the output always finds recorded audio; faster reads
// are held at the newest readable sample instead of reaching into audio that has not arrived.

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pliven
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float silentEnvelope = 0.0001f;
constexpr double maxGuidePitch = 48.0;

double semitoneRatio (double semitones) noexcept
{
    return std::exp2 (semitones / 12.0);
}

/** Semitones moved by whole octaves into -6.5..6.5. */
double nearestOctave (double semitones) noexcept
{
    if (semitones > 6.5)
        return semitones - 12.0 * std::ceil ((semitones - 6.5) / 12.0);
    if (semitones < -6.5)
        return semitones + 12.0 * std::ceil ((-6.5 - semitones) / 12.0);
    return semitones;
}

double wrapUnit (double x) noexcept
{
    return x - std::floor (x);
}

/** The index of the voice a new one takes: the first free voice, else the quietest one that
    is not held (the first on ties), else -1. */
int voiceToTake (const std::array<GuideVoice, Engine::numGuideVoices>& voices) noexcept
{
    int quietest = -1;
    float lowest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < Engine::numGuideVoices; ++i)
    {
        const auto& v = voices[(size_t) i];
        if (! v.active)
            return i;
        const float loudness = v.envelope * v.gain;
        if (v.hold >= 0.0f && loudness < lowest)
        {
            lowest = loudness;
            quietest = i;
        }
    }
    return quietest;
}
} // namespace

void Engine::readGuide (double position, float& l, float& r) const noexcept
{
    const double floorPosition = std::floor (position);
    const auto i = (int64_t) floorPosition;
    const auto f = (float) (position - floorPosition);
    const auto at = [this, i] (int64_t k) { return (size_t) ((uint64_t) (i + k) & ringMask); };
    const size_t a = at (-1), b = at (0), c = at (1), d = at (2);

    const auto cubic = [f] (float ym1, float y0, float y1, float y2)
    {
        const float a3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
        const float a2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float a1 = 0.5f * (y1 - ym1);
        return ((a3 * f + a2) * f + a1) * f + y0;
    };
    l = cubic (guideRingL[a], guideRingL[b], guideRingL[c], guideRingL[d]);
    r = cubic (guideRingR[a], guideRingR[b], guideRingR[c], guideRingR[d]);
}

void Engine::readGuideShifted (double position, double ratio, double& phase, int window, float& l, float& r) const noexcept
{
    if (std::abs (ratio - 1.0) < 0.000001)
    {
        readGuide (position, l, r);
        phase = 0.0;
        return;
    }

    // Raising the pitch sweeps each tap forwards, so both start behind the read point by as
    // much of the sweep as the recorded audio ahead of it allows.
    const double w = std::max (1, window);
    const double head = newestReadable() - position;
    const double shift = std::max (0.0, std::min (head, 0.3 * w * std::abs (ratio - 1.0)));

    // The taps are half a cycle apart; their sin^2 weights sum to 1.
    const double p0 = wrapUnit (phase);
    const double p1 = wrapUnit (phase + 0.5);
    const double s = std::sin (pi * p0);
    const auto w0 = (float) (s * s);
    const float weights[2] { w0, 1.0f - w0 };
    const double phases[2] { p0, p1 };

    l = r = 0.0f;
    for (int k = 0; k < 2; ++k)
    {
        const double p = phases[k];
        const double delay = ratio > 1.0 ? (1.0 - p) * w * (ratio - 1.0) : w * p * (1.0 - ratio);
        float tl, tr;
        readGuide (position + shift - delay, tl, tr);
        l += weights[k] * tl;
        r += weights[k] * tr;
    }
    phase = wrapUnit (phase + 1.0 / w);
}

void Engine::startGuideVoice (const ScheduledEvent& event, int64_t outputTime) noexcept
{
    if (isInstrument)
        return;

    // A reverse replay covers only what has been recorded after its source.
    int32_t maxLength = event.replay.maxLength;
    if (event.replay.reverse)
    {
        maxLength = (int32_t) std::clamp<int64_t> (std::min<int64_t> (maxLength, clock - event.replay.sourcePosition - 2), 0,
                                                   std::numeric_limits<int32_t>::max());
        if (maxLength < 64)
            return;
    }

    const int index = voiceToTake (guideVoices);
    if (index < 0)
        return; // every voice is held

    GuideVoice v;
    static_cast<GuideReplay&> (v) = event.replay;
    v.active = true;
    v.pitch = std::isfinite (v.pitch) ? (float) std::clamp ((double) v.pitch, -maxGuidePitch, maxGuidePitch) : 0.0f;
    v.gain = std::isfinite (v.gain) ? v.gain : 0.0f;
    v.maxLength = maxLength;
    v.targetNote = std::isfinite (v.targetNote) ? v.targetNote : 60.0f;
    v.startTime = outputTime;
    v.ratio = semitoneRatio (v.pitch);

    if (v.keyFollow)
    {
        const float tracked = pitchTracker[0].pitchAt (v.sourcePosition);
        const double c = tracked >= 0.0f ? (double) tracked : (double) fallbackNote;
        v.ratio = semitoneRatio (std::clamp ((double) v.targetNote - c, -24.0, 24.0));
    }

    const double rate = sampleRate;
    v.attackStep = (float) (1.0 / std::max (rate * (double) v.attack, 16.0));
    v.releaseFactor = (float) std::exp (-6.9 / std::max ((double) v.release * rate, 32.0));
    v.holdEnd = v.hold < 0.0f ? std::numeric_limits<int64_t>::max() : outputTime + (int64_t) ((double) v.hold * rate);
    const double toneHz = std::isfinite (v.toneHz) ? std::clamp ((double) v.toneHz, 40.0, 20000.0) : 20000.0;
    v.toneCoefficient = (float) (1.0 - std::exp (-2.0 * pi * toneHz / rate));
    guideVoices[(size_t) index] = v;
}

void Engine::renderGuideVoices (int64_t outputTime, int n, const ParamSnapshot& params, float* ghostL,
                                float* ghostR) noexcept
{
    const double newest = newestReadable();
    const auto readEndFactor = (float) std::exp (-6.9 / (0.004 * sampleRate));
    const int longWindow = (int) (0.046 * sampleRate);
    const int shortWindow = (int) (0.016 * sampleRate);
    bool anyActive = false;

    for (auto& v : guideVoices)
    {
        if (! v.active)
            continue;
        anyActive = true;

        const auto& layer = params.layers[(size_t) std::min<int> (v.voiceLayer, numSlots - 1)];
        const double glide = layer.glide > 0.0f ? std::max ((double) layer.glide, 0.0005) : 0.015;
        const double followStep = std::min (1.0, 32.0 * (1.0 - std::exp (-1.0 / (glide * sampleRate))));
        const int window = v.longWindow ? longWindow : shortWindow;

        for (int j = 0; j < n && v.active; ++j)
        {
            const int64_t u = outputTime + j;
            const int64_t d = u - v.startTime;
            if (d < 0)
                continue;

            if (v.released || u >= v.holdEnd)
            {
                v.released = true;
                v.envelope *= v.releaseFactor;
                if (v.envelope < silentEnvelope)
                {
                    v.active = false;
                    break;
                }
            }
            else
                v.envelope = std::min (1.0f, v.envelope + v.attackStep);

            float l, r;
            if (v.plainRead)
            {
                double x = v.reverse ? (double) v.sourcePosition + v.maxLength - (double) d * v.ratio
                                     : (double) v.sourcePosition + (double) d * v.ratio;
                if (v.reverse && x <= (double) v.sourcePosition)
                {
                    v.active = false;
                    break;
                }
                if (x > newest)
                {
                    // Faster than the track arrives: hold at the newest audio and end within 4 ms,
                    // also when a slower release was already running.
                    x = newest;
                    v.released = true;
                    v.releaseFactor = std::min (v.releaseFactor, readEndFactor);
                }
                readGuide (x, l, r);
            }
            else
            {
                if (v.keyFollow && d % 32 == 0)
                {
                    const float tracked = pitchTracker[0].pitchAt (v.sourcePosition + d);
                    double semitones = (double) v.targetNote - (tracked >= 0.0f ? (double) tracked : (double) fallbackNote);
                    if (layer.fold)
                        semitones = nearestOctave (semitones);
                    const double wanted = semitoneRatio (std::clamp (semitones, -24.0, 24.0));
                    const double k = d == 0 ? 1.0 : followStep;
                    v.ratio += (wanted - v.ratio) * k;
                }
                readGuideShifted ((double) (v.sourcePosition + d), v.ratio, v.shiftPhase, window, l, r);
            }

            v.toneStateL += (l - v.toneStateL) * v.toneCoefficient;
            v.toneStateR += (r - v.toneStateR) * v.toneCoefficient;
            const float level = v.envelope * v.gain;
            ghostL[j] += level * v.toneStateL * v.panLeft;
            ghostR[j] += level * v.toneStateR * v.panRight;
        }
    }

    if (anyActive)
        lastSoundTime = std::max (lastSoundTime, outputTime);
}
} // namespace pliven
