#pragma once

#include <array>

namespace pliven::paramIds
{
/** The global parameters in the order they are added to the layout. */
inline constexpr std::array<const char*, 23> global {
    "mode", "mix", "dry", "output", "sense", "swing", "width", "guide", "guideHear", "guideLevel",
    "keyRoot", "scale", "roll", "rollStyle", "rollTone", "rollPitch", "rollDecay", "humanize",
    "fillAmount", "fillCycle", "fillLength", "fillAll", "seed"
};

/** Index of each global parameter in `global`. */
enum Global
{
    mode, mix, dry, output, sense, swing, width, guide, guideHear, guideLevel, keyRoot, scale, roll,
    rollStyle, rollTone, rollPitch, rollDecay, humanize, fillAmount, fillCycle, fillLength, fillAll, seed
};

/** The per-layer keys; a layer's ID is "l" + layer number (1..4) + key. */
inline constexpr std::array<const char*, 22> layerKeys {
    "on", "level", "pan", "pitch", "fine", "attack", "release", "length", "tone", "start", "tune",
    "formant", "glide", "trig", "notes", "play", "warp", "order", "band", "fold", "reverse", "key"
};

/** Index of each per-layer parameter in `layerKeys`. */
enum Layer
{
    on, level, pan, pitch, fine, attack, release, length, tone, start, tune, formant, glide, trig,
    notes, play, warp, order, band, fold, reverse, key
};

constexpr int numGlobal = (int) global.size();
constexpr int numPerLayer = (int) layerKeys.size();
constexpr int numLayerParamBlocks = 4;
constexpr int numParameters = numGlobal + numLayerParamBlocks * numPerLayer; // 111
} // namespace pliven::paramIds
