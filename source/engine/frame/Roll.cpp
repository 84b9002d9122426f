// ROLL: ghost hits made of the track's own newest hit fill the empty sixteenths. Each sixteenth
// is decided once the guide around it has been heard (a delayed step), so a sixteenth that
// carries a real hit stays empty and the ghost still sounds on time in the delayed output.

#include "Engine.h"
#include "EngineHash.h"
#include "RollStyles.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
constexpr float ghostLevels[numRollStyles][16] {
    { 0.0f, 0.75f, 0.45f, 0.9f, 0.0f, 0.7f, 0.5f, 0.85f, 0.0f, 0.75f, 0.45f, 0.9f, 0.0f, 0.8f, 0.55f, 0.95f },
    { 0.0f, 0.8f, 0.35f, 0.9f, 0.0f, 0.75f, 0.4f, 0.95f, 0.0f, 0.8f, 0.35f, 0.9f, 0.0f, 0.85f, 0.45f, 1.0f },
    { 0.0f, 0.2f, 0.4f, 0.9f, 0.1f, 0.3f, 0.85f, 0.2f, 0.4f, 0.9f, 0.2f, 0.3f, 0.85f, 0.25f, 0.5f, 0.6f },
};

enum RollStyle { rollTight = 0, rollSwingStyle = 1, rollHypnotic = 2 };

float finiteIn (float v, float lo, float hi, float fallback) noexcept
{
    return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback;
}

/** Humanize of a sixteenth, -1..1 before scaling: hashed from the seed and the sixteenth's
    place in the song, so a looped or replayed passage gets the same timing and levels. */
float humanizeOffset (int32_t seed, double beat) noexcept
{
    const double sixteenths = std::floor (4.0 * std::clamp (beat, -Engine::maxBeats, Engine::maxBeats) + 1.0e-9);
    const auto index = (uint32_t) (int64_t) sixteenths;
    const uint32_t h = (index * 2048144777u + 1043382332u) ^ ((uint32_t) seed * 2654435761u) ^ 4113190549u;
    return 2.0f * (hashUnit (hashMix (h)) - 0.5f);
}
} // namespace

float rollGhostLevel (int style, int sixteenth) noexcept
{
    return ghostLevels[std::clamp (style, 0, numRollStyles - 1)][((sixteenth % 16) + 16) % 16];
}

void Engine::handleRollStep (const DelayedStep& step, const ParamSnapshot& params) noexcept
{
    if (isInstrument)
        return;

    const int style = std::clamp (params.rollStyle, 0, numRollStyles - 1);
    const int s = ((step.index % 16) + 16) % 16;
    const float level = rollGhostLevel (style, s);
    const float roll = finiteIn (params.roll, 0.0f, 1.0f, 0.0f);
    if (level <= 0.0f || 1.0f - roll > level)
        return;

    const double rate = sampleRate;
    const double sixteenth = 0.25 * frame.samplesPerBeat;
    const int64_t T = step.stepTime;

    if (guideHitNear (T, (int64_t) (0.4 * sixteenth)))
        return; // a real hit is there (also one detected but not yet confirmed)

    HitRecord source;
    const int64_t latest = T - (int64_t) (0.012 * rate);
    if (! newestGuideHit (latest, latest - (int64_t) (8.0 * frame.samplesPerBeat), source))
        return;

    // Humanize only ever delays, by up to 4 ms.
    const float jitter = humanizeOffset (params.seed, step.beat) * finiteIn (params.humanize, 0.0f, 1.0f, 0.0f);
    const auto delay = (int64_t) (jitter * 0.004 * rate);
    const int64_t start = delay >= 1 ? T + delay : T;

    const float strength = finiteIn (source.strength, 0.0f, 1.0f, 1.0f);
    const float gain = (0.45f * level + 0.55f) * (0.3f * roll + 0.14f) * (0.3f * jitter + 1.0f) * (0.5f * strength + 0.5f);
    float pitch = finiteIn (params.rollPitch, -24.0f, 24.0f, 0.0f);
    if (style == rollSwingStyle && s % 4 == 3)
        pitch -= 1.0f;
    const float pan = ((s & 1) != 0 ? 0.35f : -0.35f) * finiteIn (params.width, 0.0f, 1.0f, 0.6f);
    const float tone = toneToHz (finiteIn (params.rollTone, 0.0f, 1.0f, 0.45f)) * (style == rollHypnotic ? 0.7f : 1.0f);
    const auto decay = (float) ((1.3 * finiteIn (params.rollDecay, 0.0f, 1.0f, 0.5f) + 0.35) * sixteenth / rate);

    scheduleGuideVoice (0, start, source, pitch, gain, pan, tone, decay, false, true);
    if (style == rollHypnotic && level > 0.6f)
        scheduleGuideVoice (0, T + (int64_t) (3.0 * sixteenth), source, pitch, 0.45f * gain, -pan, 0.6f * tone,
                            1.4f * decay, false, true);

    pushHitEvent (step.beat, hitGap, 0, (int) pitch, gain);
}
} // namespace pliven
