#include "ComplexVoice.h"

#include "SampleData.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
void ComplexVoice::prepare (double rate)
{
    stretch->configure (rate);
    sample = nullptr;
    seekPending = false;
}

void ComplexVoice::readInput (void* context, int64_t first, int count, float* left, float* right) noexcept
{
    const auto& voice = *static_cast<const ComplexVoice*> (context);
    const SampleData& s = *voice.sample;
    const int64_t loop = voice.loopLength > 1.0 ? (int64_t) voice.loopLength : 0;
    const int64_t lowest = std::max<int64_t> (voice.regionStart, 0);
    const int64_t highest = std::min<int64_t> (voice.regionEnd, s.frames);
    for (int i = 0; i < count; ++i)
    {
        int64_t k = first + i;
        if (loop > 0)
        {
            k = (k - voice.regionStart) % loop;
            k = voice.regionStart + (k < 0 ? k + loop : k);
        }
        const bool inside = k >= lowest && k < highest;
        left[i] = inside ? s.left[(size_t) k] : 0.0f;
        right[i] = inside ? s.right[(size_t) k] : 0.0f;
    }
}

void ComplexVoice::start (const SampleData* newSample, double position, double speed, int startFrame, int endFrame,
                          double loop) noexcept
{
    sample = newSample;
    regionStart = startFrame;
    regionEnd = endFrame;
    loopLength = std::isfinite (loop) ? loop : 0.0;
    if (! stretch->isConfigured() || sample == nullptr)
        return;
    inputTime = std::isfinite (position) ? std::floor (position) : (double) startFrame;
    seekPending = true;
    sounding = false;
}

void ComplexVoice::follow (double pace, float semitones, float formant, bool compensate) noexcept
{
    stretch->setTranspose (semitones);
    stretch->setFormant (formant, compensate);
    if (seekPending)
    {
        // The stream starts with the transposition it first plays at: priming it at another
        // would leave it out of step with its source.
        stretch->seek ({ this, &readInput }, (int64_t) inputTime, pace);
        seekPending = false;
    }
}

void ComplexVoice::render (float* left, float* right, int n, double speed, float semitones, float formant,
                           bool compensate) noexcept
{
    if (n < 1)
        return;
    if (! stretch->isConfigured() || sample == nullptr)
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        return;
    }
    const double pace = std::isfinite (speed) ? std::clamp (speed, 0.1, 8.0) : 1.0;
    follow (pace, semitones, formant, compensate);
    sounding = true;
    stretch->process ({ this, &readInput }, inputTime, pace, left, right, n);
    inputTime += pace * n;
}

bool ComplexVoice::workAhead (double speed, float semitones, float formant, bool compensate) noexcept
{
    if (! stretch->isConfigured() || sample == nullptr)
        return false;
    follow (std::isfinite (speed) ? std::clamp (speed, 0.1, 8.0) : 1.0, semitones, formant, compensate);
    return stretch->workAhead ({ this, &readInput });
}

int ComplexVoice::framesReady() const noexcept
{
    return sample != nullptr && ! seekPending ? stretch->framesReady() : 0;
}

void ComplexVoice::adopt (ComplexVoice& primed) noexcept
{
    std::swap (stretch, primed.stretch);
    sample = primed.sample;
    loopLength = primed.loopLength;
    regionStart = primed.regionStart;
    regionEnd = primed.regionEnd;
    inputTime = primed.inputTime;
    seekPending = primed.seekPending;
    sounding = primed.sounding;
    primed.stop();
}
} // namespace pliven
