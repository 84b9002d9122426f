#pragma once

#include "FactoryPreset.h"
#include "LearnBuilder.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace pliven
{
using PresetParams = std::vector<std::pair<juce::String, float>>;
using PresetTable = std::vector<FactoryPreset>;

/** Values of the per-layer parameters "trig", "play" and "warp". */
enum PresetTrigger : int { trigFree, trigGuide, trigPattern, trigOnHits, trigInGaps };
enum PresetPlay : int { playAuto, playGate, playChop, playHit };
enum PresetWarp : int { warpAuto, warpRepitch, warpBeats, warpTones, warpComplex, warpSlice };
enum PresetOrder : int { orderInOrder, orderSongPosition, orderByNote, orderRandom };
enum PresetBand : int { bandAny, bandLow, bandMid, bandHigh };

/** How a factory preset describes one layer while the table is built. The pattern points to a
    constant text. Source, sound, pattern, trigger, play mode and tone are set by the makers below;
    the rest through the chainable setters. */
struct PresetLayer
{
    int source = 1;   // 1 a built-in sound, 2 the track itself
    int builtin = 1;  // built-in sound index, -1 for the track itself
    const char* pattern = "";
    int trig = trigGuide;
    int play = playAuto;
    int warp = warpAuto;
    float level = -6.0f; // dB
    float pan = 0.0f;
    float attack = 2.0f;   // ms
    float release = 40.0f; // ms
    float length = 1.0f;
    float tone = 0.0f;
    float tune = 0.5f;
    float glide = 0.0f; // ms
    int pitch = 0;      // semitones
    int order = orderInOrder;
    int band = bandAny;
    uint8_t notes = 0;
    uint8_t fold = 0;
    uint8_t reverse = 0;
    uint8_t key = 0;

    PresetLayer& withLevel (float dB) { level = dB; return *this; }
    PresetLayer& withPan (float p) { pan = p; return *this; }
    PresetLayer& withAttack (float ms) { attack = ms; return *this; }
    PresetLayer& withRelease (float ms) { release = ms; return *this; }
    PresetLayer& withLength (float l) { length = l; return *this; }
    PresetLayer& withTune (float t) { tune = t; return *this; }
    PresetLayer& withGlide (float ms) { glide = ms; return *this; }
    PresetLayer& withPitch (int semitones) { pitch = semitones; return *this; }
    PresetLayer& withOrder (int o) { order = o; return *this; }
    PresetLayer& withBand (int b) { band = b; return *this; }
    PresetLayer& withWarp (int w) { warp = w; return *this; }
    PresetLayer& withNotes (bool on = true) { notes = on ? 1 : 0; return *this; }
    PresetLayer& withFold (bool on = true) { fold = on ? 1 : 0; return *this; }
    PresetLayer& withReverse (bool on = true) { reverse = on ? 1 : 0; return *this; }
    PresetLayer& withKey (bool on = true) { key = on ? 1 : 0; return *this; }
};

//==============================================================================
// Layer, rule, recipe and FILL program makers

/** A built-in sound with the given trigger, play mode and pattern; everything else at its default. */
PresetLayer soundLayer (int builtin, int trig, int play, const char* pattern);

/** A layer that re-plays the track's own hits (play Hit). The gain is linear and becomes dB
    (at least -40 dB); the tone is given with 1 as neutral. */
PresetLayer selfLayer (int pitch, const char* pattern, int trig, float gain, float tone, float length,
                       float pan = 0.0f, bool reverse = false, int warp = warpAuto);

/** A pattern-driven one-shot: trigger Pattern, play Hit. */
PresetLayer patternHitLayer (int builtin, const char* pattern, float level);

/** A pattern-driven one-shot at the guide's notes: trigger Pattern, play Hit, notes on. */
PresetLayer patternNoteLayer (int builtin, const char* pattern, float level, float length);

/** A LEARN rule with decay 0.7 and pan 0. */
RecipeRule recipeRule (int semis, int select, int trigger, float level, float prob, float tone,
                       bool tape = false, int rat = 1, bool reverse = false);

/** A recipe of the first four rules given. */
Recipe makeRecipe (std::initializer_list<RecipeRule> rules);

/** A FILL program of the first sixteen segments given; no segment gives one DRY segment. */
FillProgram makeFillProgram (std::initializer_list<FillSegment> segments);

/** Appends the parameters of layer layerNumber (1..4): only "on" 0 without a layer, else all 22. */
void presetLayerParams (PresetParams& params, int layerNumber, const PresetLayer* layer);

//==============================================================================
// Builders: each appends exactly one entry to the table.

void addPreset (PresetTable& table, const juce::String& name, const juce::String& category,
                const juce::String& description, const std::vector<PresetLayer>& layers,
                const PresetParams& extras = {}, int stepsPerBar = 16, const Recipe& recipe = {});

void addGatePreset (PresetTable& table, const juce::String& name, const juce::String& description,
                    const char* pattern, float length, float attack, float release,
                    const PresetParams& extras, int stepsPerBar, int sound);

void addChopPreset (PresetTable& table, const juce::String& name, const juce::String& description,
                    const char* pattern, int order, float length, bool reverse, int sound);

void addSelfLayerPreset (PresetTable& table, const juce::String& name, const juce::String& description,
                         int stepsPerBar, const std::vector<PresetLayer>& layers, const PresetParams& extras,
                         const Recipe& recipe);

void addLearnPreset (PresetTable& table, const juce::String& name, const juce::String& description,
                     const Recipe& recipe);

/** The table with the extras every track-follows entry ends with. */
struct TrackFollowsContext
{
    PresetTable& table;
    PresetParams sharedExtras;
};

void addTrackFollowsPreset (TrackFollowsContext& context, const juce::String& name,
                            const juce::String& description, PresetLayer layer, const PresetParams& extras = {});

void addFillPreset (PresetTable& table, const juce::String& name, const juce::String& category,
                    const juce::String& description, const PresetParams& extras, const FillProgram& program);

/** The eight captures of one bar the factory LEARN entries are written from: steps 0, 2, .., 14,
    strength 1 on every beat and 0.55 between, no notes. */
std::vector<LearnCapture> factoryLearnCapture();
} // namespace pliven
