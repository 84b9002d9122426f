/*
 * Renders one transposed copy of a sample for its pitch-shift bank and decides which samples get a
 * bank and whether it is mono or stereo. A caller checks wantsShiftBank, picks a channel layout
 * with wantsStereoBank (building monoMix for a mono bank), then calls renderShift once per bank
 * index. renderShift runs a Stretcher over the whole sample at the index's transposition and hands
 * the float result to quantise, which packs it into a TransposedCopy of 16-bit values with a scale
 * of its own.
 */
#include "ShiftBank.h"

#include "Stretcher.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
constexpr int untransposed = shiftBankSize / 2;
constexpr int sliceWarp = 5;

/** The rendered channels in 16 bits at a scale of their own, interleaved when there are two. */
std::unique_ptr<TransposedCopy> quantise (const std::vector<float>& left, const std::vector<float>& right)
{
    // The peak over both channels sets one scale for the copy, so a peak of 0.5 gives a scale of
    // 0.5 / 32767 and a value of 0.5 maps to 32767. The 0.000001 floor keeps an all-silent render
    // from dividing by zero.
    float peak = 0.0f;
    for (const auto* channel : { &left, &right })
        for (float v : *channel)
            peak = std::max (peak, std::fabs (v));
    auto copy = std::make_unique<TransposedCopy>();
    copy->scale = std::max (0.000001f, peak) / 32767.0f;
    copy->stereo = ! right.empty();
    const float toValue = 1.0f / copy->scale;
    // Clamping to ±32767 keeps the range symmetric, so -32768 is never written.
    const auto toInt = [toValue] (float v) { return (int16_t) std::lroundf (std::clamp (v * toValue, -32767.0f, 32767.0f)); };
    copy->values.resize (left.size() * (copy->stereo ? 2 : 1));
    for (size_t i = 0; i < left.size(); ++i)
    {
        if (copy->stereo)
        {
            copy->values[2 * i] = toInt (left[i]);
            copy->values[2 * i + 1] = toInt (right[i]);
        }
        else
            copy->values[i] = toInt (left[i]);
    }
    return copy;
}
} // namespace

bool wantsShiftBank (const SampleData& s) noexcept
{
    // A negative rootPitch counts as unpitched. Both channels must hold every frame, because the
    // render and the mono mix read frames 0..frames-1 of each.
    return ! s.oneShot && s.rootPitch >= 0.0f && s.frames >= 64 && (double) s.frames <= 30.0 * s.rate
           && s.left.size() >= (size_t) s.frames && s.right.size() >= (size_t) s.frames;
}

void preferSliceForTonalLoops (SampleData& s) noexcept
{
    if (wantsShiftBank (s) && ! s.beatLoop && s.bars > 0.0)
        s.defaultWarp = sliceWarp;
}

bool wantsStereoBank (const SampleData& s) noexcept
{
    for (int32_t i = 0; i < s.frames; i += 7)
    {
        const float l = s.left[(size_t) i], r = s.right[(size_t) i];
        if (l != r || l != l)
            return true;
    }
    return false;
}

std::vector<float> monoMix (const SampleData& s)
{
    std::vector<float> mono ((size_t) s.frames);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = (s.left[i] + s.right[i]) * 0.5f;
    return mono;
}

std::unique_ptr<TransposedCopy> renderShift (const SampleData& s, const std::vector<float>& mono, int index,
                                             const std::atomic<bool>& cancelled)
{
    if (index == untransposed || index < 0 || index >= shiftBankSize)
        return nullptr;
    // An empty `mono` means a stereo render: both channels are read straight from the sample, and
    // `mix` is then the left channel.
    const bool stereo = mono.empty();
    std::vector<float> left ((size_t) s.frames, 0.0f), right;
    if (stereo)
        right.assign ((size_t) s.frames, 0.0f);
    const float* mix = stereo ? s.left.data() : mono.data();
    float* out[2] = { left.data(), right.data() };
    Stretcher stretch (index + 4242);
    stretch.configure (stereo ? 2 : 1, s.rate, false);
    // The transposition is the distance in semitones from the untransposed index, so index 8
    // renders +1 and index 0 renders -7.
    stretch.setTranspose ((float) (index - untransposed), (float) (8000.0 / s.rate));
    stretch.setFormant (0.0f, s.tonal);
    // A sample shorter than the render's seek length keeps its silent copy.
    if (! stretch.renderAligned (StretchSource::whole (mix, stereo ? s.right.data() : mix, s.frames), s.frames, out,
                                 cancelled)
        && cancelled.load())
        return nullptr;
    return quantise (left, right);
}
} // namespace pliven
