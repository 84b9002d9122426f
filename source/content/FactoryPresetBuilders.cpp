/*
 * Builds factory preset entries. Layer makers and the recipe and FILL packers produce plain
 * descriptions, and addPreset turns a list of layers into one FactoryPreset with its parameter
 * list, parsed step lanes and pattern length. The specialised builders fix a category and some
 * layer settings, then call addPreset. The exception is addFillPreset, which builds its entry
 * directly with mode 2 and no lanes. Parameters are appended in a fixed order: "mode", then the
 * four layers' parameters, then the extras.
 */
#include "FactoryPresetBuilders.h"

#include "BuiltinSounds.h"
#include "PatternText.h"

#include <algorithm>

namespace pliven
{
namespace
{
/** The shortest whole number of bars that holds count steps. */
int roundUpToBars (int count, int stepsPerBar)
{
    // Rounds up by integer division. For example, 20 steps at 16 per bar gives (20 + 15) / 16 = 2
    // bars, i.e. 32 steps; exactly 16 stays 16, and 0 gives 0.
    return (count + stepsPerBar - 1) / stepsPerBar * stepsPerBar;
}
} // namespace

//==============================================================================
PresetLayer soundLayer (int builtin, int trig, int play, const char* pattern)
{
    PresetLayer layer;
    layer.source = 1;
    layer.builtin = builtin;
    layer.trig = trig;
    layer.play = play;
    layer.pattern = pattern;
    return layer;
}

PresetLayer selfLayer (int pitch, const char* pattern, int trig, float gain, float tone, float length,
                       float pan, bool reverse, int warp)
{
    PresetLayer layer;
    layer.source = 2;
    layer.builtin = -1;
    layer.play = playHit;
    layer.level = learnLevelDecibels (gain);
    // Callers give tone with 1 as neutral, while the layer stores it with 0 as neutral, so 0.85
    // becomes -0.15.
    layer.tone = tone - 1.0f;
    layer.pitch = pitch;
    layer.pattern = pattern;
    layer.trig = trig;
    layer.length = length;
    layer.pan = pan;
    layer.reverse = reverse ? 1 : 0;
    layer.warp = warp;
    return layer;
}

PresetLayer patternHitLayer (int builtin, const char* pattern, float level)
{
    return soundLayer (builtin, trigPattern, playHit, pattern).withLevel (level);
}

PresetLayer patternNoteLayer (int builtin, const char* pattern, float level, float length)
{
    return patternHitLayer (builtin, pattern, level).withLength (length).withNotes();
}

RecipeRule recipeRule (int semis, int select, int trigger, float level, float prob, float tone,
                       bool tape, int rat, bool reverse)
{
    RecipeRule rule;
    rule.semis = semis;
    rule.select = select;
    rule.trigger = trigger;
    rule.level = level;
    rule.prob = prob;
    rule.tone = tone;
    rule.tape = tape;
    rule.rat = rat;
    rule.reverse = reverse;
    // Every rule gets the same decay and a centre pan. addLearnPreset later copies these into the
    // layer's length and pan.
    rule.decay = 0.7f;
    rule.pan = 0.0f;
    return rule;
}

Recipe makeRecipe (std::initializer_list<RecipeRule> rules)
{
    Recipe recipe;
    for (const auto& rule : rules)
    {
        // Rules beyond maxRecipeRules are dropped without notice, so count never exceeds the size
        // of the rules array.
        if (recipe.count == maxRecipeRules)
            break;
        recipe.rules[(size_t) recipe.count++] = rule;
    }
    return recipe;
}

FillProgram makeFillProgram (std::initializer_list<FillSegment> segments)
{
    FillProgram program;
    program.count = 0;
    for (const auto& segment : segments)
    {
        if (program.count == maxFillSegments)
            break;
        program.segments[(size_t) program.count++] = segment;
    }
    // An empty list still yields a count of 1, so the default-initialised first segment becomes
    // the only one played.
    program.count = std::max (1, (int) program.count);
    return program;
}

void presetLayerParams (PresetParams& params, int layerNumber, const PresetLayer* layer)
{
    const juce::String prefix = "l" + juce::String (layerNumber);
    auto add = [&] (const char* key, float value) { params.emplace_back (prefix + key, value); };
    // Flags stored as 0/1 bytes are written as the parameter values 0.0 or 1.0.
    auto flag = [] (uint8_t f) { return f != 0 ? 1.0f : 0.0f; };

    // A missing layer only gets "on" 0, and this entry writes none of its other parameters.
    if (layer == nullptr)
    {
        add ("on", 0.0f);
        return;
    }

    add ("on", 1.0f);
    add ("level", layer->level);
    add ("pan", layer->pan);
    add ("pitch", (float) layer->pitch);
    // "fine", "start" and "formant" are written as 0 for every layer, because PresetLayer has no
    // field for them.
    add ("fine", 0.0f);
    add ("attack", layer->attack);
    add ("release", layer->release);
    add ("length", layer->length);
    add ("tone", layer->tone);
    add ("start", 0.0f);
    add ("tune", layer->tune);
    add ("formant", 0.0f);
    add ("glide", layer->glide);
    add ("trig", (float) layer->trig);
    add ("notes", flag (layer->notes));
    add ("play", (float) layer->play);
    add ("warp", (float) layer->warp);
    add ("order", (float) layer->order);
    add ("band", (float) layer->band);
    add ("fold", flag (layer->fold));
    add ("reverse", flag (layer->reverse));
    add ("key", flag (layer->key));
}

//==============================================================================
void addPreset (PresetTable& table, const juce::String& name, const juce::String& category,
                const juce::String& description, const std::vector<PresetLayer>& layers,
                const PresetParams& extras, int stepsPerBar, const Recipe& recipe)
{
    FactoryPreset entry;
    entry.name = name;
    entry.category = category;
    entry.description = description;
    entry.recipe = recipe;
    // "mode" is written first, ahead of all layer parameters. Lane presets use 0, while
    // addFillPreset writes 2.
    entry.params.emplace_back ("mode", 0.0f);

    // Layers beyond the four lanes are ignored, both for parameters and for steps. Layer numbers
    // 1..4 follow the lane positions.
    const int numLayers = std::min ((int) layers.size(), (int) entry.lanes.size());
    for (int n = 0; n < 4; ++n)
        presetLayerParams (entry.params, n + 1, n < numLayers ? &layers[(size_t) n] : nullptr);

    std::array<int, 4> counts {};
    int length = stepsPerBar;
    for (int i = 0; i < numLayers; ++i)
    {
        const auto& layer = layers[(size_t) i];
        auto& lane = entry.lanes[(size_t) i];
        lane.source = layer.source;
        lane.builtin = layer.source == 1 ? layer.builtin : -1;
        // The parsed step count is raised to at least 1, so an empty pattern counts as one step
        // and the later j % count never divides by zero.
        counts[(size_t) i] = std::max (1, parsePattern (layer.pattern, lane.steps));
        if (layer.source == 2)
            entry.needsTrack = true;
        // The entry length is the longest lane rounded up to whole bars, and at least one bar. For
        // example, lanes of 20 and 8 steps at 16 per bar give 32.
        length = std::max (length, roundUpToBars (counts[(size_t) i], stepsPerBar));
    }

    entry.stepsPerBar = stepsPerBar;
    // The length is capped at maxSteps, so a longer pattern is cut to the lane capacity.
    entry.length = std::min (maxSteps, length);

    // A lane of whole bars repeats to the entry's length; any other lane keeps its rests.
    for (int i = 0; i < numLayers; ++i)
    {
        const int count = counts[(size_t) i];
        // Only lanes whose step count is a whole number of bars and shorter than the entry are
        // repeated. For example, with an entry length of 32, a 16-step lane copies steps 0..15
        // into 16..31. A 20-step lane is not whole bars, so its steps 20..31 stay as parsing left
        // them.
        if (count >= entry.length || count % stepsPerBar != 0)
            continue;
        auto& steps = entry.lanes[(size_t) i].steps;
        for (int j = count; j < entry.length; ++j)
            steps[(size_t) j] = steps[(size_t) (j % count)];
    }

    // Extras come after the layer parameters, so when parameters are applied in order, an extra
    // that repeats a key is applied later.
    entry.params.insert (entry.params.end(), extras.begin(), extras.end());
    table.push_back (std::move (entry));
}

void addGatePreset (PresetTable& table, const juce::String& name, const juce::String& description,
                    const char* pattern, float length, float attack, float release,
                    const PresetParams& extras, int stepsPerBar, int sound)
{
    const auto layer = soundLayer (sound, trigPattern, playGate, pattern)
                           .withLength (length)
                           .withAttack (attack)
                           .withRelease (release)
                           .withLevel (-6.0f)
                           .withKey (sound == soundPadCm); // the pad follows the song's key
    addPreset (table, name, "GATE", description, { layer }, extras, stepsPerBar);
}

void addChopPreset (PresetTable& table, const juce::String& name, const juce::String& description,
                    const char* pattern, int order, float length, bool reverse, int sound)
{
    // Chop layers get a fixed 25 ms release and -6 dB; order, length and reverse come from the
    // caller.
    const auto layer = soundLayer (sound, trigPattern, playChop, pattern)
                           .withRelease (25.0f)
                           .withLevel (-6.0f)
                           .withOrder (order)
                           .withLength (length)
                           .withReverse (reverse);
    addPreset (table, name, "CHOP", description, { layer });
}

void addSelfLayerPreset (PresetTable& table, const juce::String& name, const juce::String& description,
                         int stepsPerBar, const std::vector<PresetLayer>& layers, const PresetParams& extras,
                         const Recipe& recipe)
{
    addPreset (table, name, "SELF LAYER", description, layers, extras, stepsPerBar, recipe);
}

std::vector<LearnCapture> factoryLearnCapture()
{
    std::vector<LearnCapture> captures;
    for (int step = 0; step < 16; step += 2)
        captures.push_back ({ step, step % 4 == 0 ? 1.0f : 0.55f, -1.0f, false });
    return captures;
}

void addLearnPreset (PresetTable& table, const juce::String& name, const juce::String& description,
                     const Recipe& recipe)
{
    // LEARN is run once on a one-bar 16-step pattern with the fixed capture of eight hits. The
    // entry's lanes therefore already show what the recipe would write on that groove.
    const auto lanes = buildLearnLayers (Pattern { 16, 16 }, recipe, factoryLearnCapture(), 1);

    std::vector<PresetLayer> layers;
    // The count is clamped so that rules and the learned lanes are never indexed outside
    // 0..maxRecipeRules.
    const int rules = std::clamp ((int) recipe.count, 0, maxRecipeRules);
    for (int k = 0; k < rules; ++k)
    {
        const auto& rule = recipe.rules[(size_t) k];
        // Each rule becomes a self layer with an empty pattern. The rule's decay becomes the layer
        // length, and tape selects repitch warp instead of auto.
        layers.push_back (selfLayer (rule.semis, "", rule.trigger, rule.level, rule.tone, rule.decay, rule.pan,
                                     rule.reverse, rule.tape ? warpRepitch : warpAuto));
    }

    // With every pattern empty, each lane counts 1 step, so the entry length is max(16,
    // roundUpToBars(1, 16)) = 16, one bar.
    addPreset (table, name, "LEARN", description, layers, {}, 16, recipe);

    // addPreset appends its entry at the end, so back() is the entry just added. Its lanes are
    // then overwritten with the learned steps.
    auto& entry = table.back();
    for (int k = 0; k < rules; ++k)
        entry.lanes[(size_t) k].steps = lanes[(size_t) k].steps;
    entry.description << " Press LEARN: it listens one pattern and writes the layers to your groove.";
}

void addTrackFollowsPreset (TrackFollowsContext& context, const juce::String& name,
                            const juce::String& description, PresetLayer layer, const PresetParams& extras)
{
    layer.source = 2;
    layer.builtin = -1;
    // Track-follows layers always play the track itself at -4.4 dB, whatever source, sound or
    // level the caller set.
    layer.level = -4.4f;

    auto allExtras = extras;
    // The preset's own extras come before the shared ones, so the shared extras are applied last.
    allExtras.insert (allExtras.end(), context.sharedExtras.begin(), context.sharedExtras.end());
    addPreset (context.table, name, "TRACK FOLLOWS", description, { layer }, allExtras);
}

void addFillPreset (PresetTable& table, const juce::String& name, const juce::String& category,
                    const juce::String& description, const PresetParams& extras, const FillProgram& program)
{
    FactoryPreset entry;
    entry.name = name;
    entry.category = category;
    entry.description = description;
    // Fill entries always need the track. Their lanes stay default (source 0), and length and
    // steps per bar keep their defaults of 16.
    entry.needsTrack = true;
    entry.fill = program;
    entry.params.emplace_back ("mode", 2.0f);
    entry.params.insert (entry.params.end(), extras.begin(), extras.end());
    table.push_back (std::move (entry));
}
} // namespace pliven
