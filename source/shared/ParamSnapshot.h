#pragma once

#include <array>
#include <cstdint>

namespace pliven
{
/** One layer's parameter values as plain numbers for one block. */
struct LayerParams
{
    bool on = true;
    bool notes = false;
    bool fold = true;
    bool reverse = false;
    bool key = false;
    int32_t trig = 1;    // 0 Free, 1 Guide, 2 Pattern, 3 Pattern on hits, 4 Pattern in gaps
    int32_t play = 0;    // 0 Auto, 1 Gate, 2 Chop, 3 Hit
    int32_t warp = 0;    // 0 Auto, 1 Repitch, 2 Beats, 3 Tones, 4 Complex, 5 Slice
    int32_t order = 0;   // 0 In order, 1 Song position, 2 By note, 3 Random
    int32_t band = 0;    // 0 Any, 1 Low, 2 Mid, 3 High
    float gain = 0.5f;   // linear
    float pan = 0.0f;
    float pitch = 0.0f;  // semitones, fine included
    float attack = 0.002f;  // seconds
    float release = 0.04f;  // seconds
    float length = 1.0f;
    float tone = 0.0f;
    float start = 0.0f;
    float tune = 0.5f;
    float formant = 0.0f;
    float glide = 0.0f;     // seconds
};

/** Every parameter as a plain number, taken once per audio block. */
struct ParamSnapshot
{
    int32_t mode = 0;   // 0 LAYERS, 1 ROLL, 2 FILL
    float mix = 1.0f;
    float dry = 1.0f;
    float output = 0.0f; // decibels
    float sense = 0.6f;
    float swing = 0.0f;
    float width = 0.6f;
    int32_t guide = 0;   // 0 Auto, 1 Track, 2 MIDI in, 3 Clip, 4 Sidechain
    bool guideHear = true;
    int32_t key = -1;    // -1 automatic, 0..11 pitch class
    int32_t scale = 0;
    std::array<LayerParams, 5> layers {}; // layers 1..4, then the guide clip slot
    float roll = 0.5f;
    float rollTone = 0.45f;
    float rollPitch = 0.0f;
    float rollDecay = 0.5f;
    float humanize = 0.3f;
    int32_t rollStyle = 0;
    float fillAmount = 1.0f;
    float fillLength = 4.0f; // beats
    int32_t fillCycle = 8;   // bars
    bool fillAll = false;
    int32_t seed = 1;
};
} // namespace pliven
