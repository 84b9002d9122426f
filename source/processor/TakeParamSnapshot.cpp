/*
 * Copies every parameter's current value into a ParamSnapshot of plain numbers, converting units
 * on the way: decibels to linear gain, milliseconds to seconds, semitones plus cents to one pitch,
 * and index parameters through a power-of-two table. The snapshot is reset first, then filled from
 * the global parameters, then from each of the four layer rows. Last, the guide clip slot is
 * overwritten with fixed settings that depend only on guideHear and guideLevel.
 */
#include "PlivenProcessor.h"

#include <cmath>

namespace
{
namespace ids = pliven::paramIds;

// At -59.9 dB or below the gain is exactly 0 (silence); above that it is 10^(db/20), so -6 dB
// gives about 0.501.
float decibelsToGain (float db) { return db <= -59.9f ? 0.0f : std::pow (10.0f, db / 20.0f); }

int lookupPowerOfTwo (float rawIndex)
{
    static constexpr int table[] { 1, 2, 4, 8, 16 };
    // The raw index is truncated and clamped to 0..4, so 2.7 reads 4 and 9 reads 16.
    return table[juce::jlimit (0, 4, (int) rawIndex)];
}
} // namespace

void PlivenProcessor::takeParamSnapshot (pliven::ParamSnapshot& s) const noexcept
{
    // The reset leaves every field not read below at its declared default.
    s = pliven::ParamSnapshot();
    const auto g = [this] (ids::Global i) { return globalParams[(size_t) i].read(); };

    s.mode = (int) g (ids::mode);
    s.guide = (int) g (ids::guide);
    s.scale = (int) g (ids::scale);
    s.rollStyle = (int) g (ids::rollStyle);
    s.seed = (int) g (ids::seed);
    // keyRoot is offset by one, so its 0 becomes -1, the snapshot's automatic key.
    s.key = (int) g (ids::keyRoot) - 1;
    s.mix = g (ids::mix);
    // In an instrument, dry is held at 1 whatever its parameter holds.
    s.dry = isInstrument ? 1.0f : g (ids::dry);
    s.output = g (ids::output);
    s.sense = g (ids::sense);
    s.swing = g (ids::swing);
    s.width = g (ids::width);
    s.roll = g (ids::roll);
    s.rollTone = g (ids::rollTone);
    s.rollPitch = g (ids::rollPitch);
    s.rollDecay = g (ids::rollDecay);
    s.humanize = g (ids::humanize);
    s.fillAmount = g (ids::fillAmount);
    s.guideHear = g (ids::guideHear) > 0.5f;
    s.fillAll = g (ids::fillAll) > 0.5f;
    s.fillCycle = lookupPowerOfTwo (g (ids::fillCycle));
    s.fillLength = (float) lookupPowerOfTwo (g (ids::fillLength));

    // Only the four layer parameter rows are read here; the guide clip slot has no row and is
    // filled below.
    for (size_t n = 0; n < (size_t) ids::numLayerParamBlocks; ++n)
    {
        const auto& row = layerParams[n];
        const auto p = [&row] (ids::Layer i) { return row[(size_t) i].read(); };
        auto& l = s.layers[n];
        l.on = p (ids::on) > 0.5f;
        l.notes = p (ids::notes) > 0.5f;
        l.fold = p (ids::fold) > 0.5f;
        l.reverse = p (ids::reverse) > 0.5f;
        l.key = p (ids::key) > 0.5f;
        l.trig = (int) p (ids::trig);
        l.play = (int) p (ids::play);
        l.warp = (int) p (ids::warp);
        l.order = (int) p (ids::order);
        l.band = (int) p (ids::band);
        l.gain = decibelsToGain (p (ids::level));
        // fine is in cents, so pitch 2 with fine 50 gives 2.5 semitones.
        l.pitch = p (ids::pitch) + p (ids::fine) * 0.01f;
        l.attack = p (ids::attack) * 0.001f;
        l.release = p (ids::release) * 0.001f;
        l.glide = p (ids::glide) * 0.001f;
        l.pan = p (ids::pan);
        l.length = p (ids::length);
        l.tone = p (ids::tone);
        l.start = p (ids::start);
        l.tune = p (ids::tune);
        l.formant = p (ids::formant);
    }

    // The guide audio clip plays free and gated at the guide clip level, only while it is heard.
    auto& clip = s.layers[(size_t) pliven::guideClipSlot];
    // The slot starts from LayerParams defaults, so only the fields set after this differ from
    // them.
    clip = pliven::LayerParams();
    clip.on = s.guideHear;
    // trig 0 is Free and play 1 is Gate.
    clip.trig = 0;
    clip.play = 1;
    clip.gain = decibelsToGain (g (ids::guideLevel));
    clip.release = 0.02f;
}
