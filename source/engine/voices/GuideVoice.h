#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pliven
{
/** What one replay of the delayed track asks for: where it starts, its pitch, level, pan, tone and
    envelope. A scheduled event carries it; the voice that plays it keeps it. */
struct GuideReplay
{
    int64_t sourcePosition = 0;
    float pitch = 0.0f;
    float gain = 1.0f;
    float panLeft = 1.0f, panRight = 1.0f;
    float toneHz = 20000.0f;
    float attack = 0.001f;
    float hold = 0.1f;        // negative: held until released
    float release = 0.05f;
    int32_t maxLength = 0;
    int32_t voiceNoteId = -1;
    bool reverse = false;
    bool plainRead = false;
    bool keyFollow = false;
    bool longWindow = false;
    uint8_t voiceLayer = 0;
    float targetNote = 60.0f;
};

/** A voice that replays a stretch of the delayed track from the guide rings (self layers and
    ROLL ghosts). */
struct GuideVoice : GuideReplay
{
    bool active = false;
    bool released = false;
    int64_t startTime = 0;
    int64_t holdEnd = 0;
    double shiftPhase = 0.0;
    double ratio = 1.0;
    float envelope = 0.0f;
    float releaseFactor = 0.0f;
    float attackStep = 0.0f;
    float toneStateL = 0.0f, toneStateR = 0.0f;
    float toneCoefficient = 1.0f;
};

/** The darkening cut-off of a tone value 0..1: 180 Hz to 19.8 kHz on a logarithmic sweep. */
inline float toneToHz (float tone) noexcept
{
    const float t = tone == tone ? std::clamp (tone, 0.0f, 1.0f) : 1.0f;
    return 180.0f * std::pow (110.0f, t);
}

/** Identity of the continuous self voice of a layer (Free trigger, "Follow notes"): its note-ons
    re-pitch it and nothing else carries it. */
constexpr int32_t trackNoteId (int layer) noexcept
{
    return -7 - layer;
}
} // namespace pliven
