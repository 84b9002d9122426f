#pragma once

#include <cstdint>

namespace pliven
{
struct SampleData;
struct TransposedCopy;

/** One of the eight voices of a layer slot. */
struct LayerVoice
{
    enum Type : uint8_t { resampler = 0, tonesEngine = 1, complexEngine = 2, shiftBank = 3 };

    bool active = false;
    bool released = false;
    bool continuous = false;      // the slot's Gate loop voice
    bool reverse = false;
    bool loops = false;           // reads its region round and round (a reversed song-locked loop)
    uint8_t type = 0;             // 0 resampler, 1 Tones engine, 2 Complex engine, 3 shift bank
    uint8_t engine = 0;           // Tones/Complex engine 0..1, or shift-bank index 0..14
    const SampleData* sample = nullptr; // not owning: the snapshots keep it alive
    const TransposedCopy* copy = nullptr; // the shift-bank copy played; null for the untransposed audio
    int32_t noteId = -1;
    double position = 0.0;
    double ratio = 1.0;
    double speed = 1.0;
    int32_t regionStart = 0, regionEnd = 0;
    int32_t fadeCount = 0;        // samples left of the declick fade, 0 = not fading
    int32_t declickLength = 144;
    int32_t slice = -1;
    float envelope = 0.0f;
    float attackStep = 0.0f;
    float releaseFactor = 0.0f;
    float gain = 1.0f;
    float pitch = 0.0f;
    float root = -1.0f;

    bool fading() const noexcept { return fadeCount > 0; }

    /** Starts the declick fade unless the voice is already fading. */
    void startFade() noexcept
    {
        if (fadeCount <= 0)
            fadeCount = declickLength > 0 ? declickLength : 16;
    }
};

/** The shift-bank copy for a transposition: whole semitones, beyond a fifth folded by
    octaves, 7 = the untransposed sample. */
int shiftIndex (float semitones) noexcept;
} // namespace pliven
