/*
 * A play head whose only moving state is a sample counter, which advance moves forward while
 * playing. getPosition derives beats, seconds, bar and loop position from that counter on every
 * call. The counter is atomic, so advancing and reading it need no other locking.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>

namespace plivenhost
{
/** A transport that runs from sample 0 at a fixed tempo in 4/4; with a loop it jumps back to
    the start every loopBeats beats, as a DAW's cycle does. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    RunningPlayHead (double rateIn, double bpmIn, bool playingIn, double loopBeatsIn)
        : rate (rateIn), bpm (bpmIn), playing (playingIn), loopBeats (loopBeatsIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        // Beats are samples / rate × bpm / 60. For example, 72000 samples at 48000 Hz and 120 bpm
        // give 3 beats. With loopBeats 2, fmod folds this to beat 1, so the reported time is 0.5 s
        // and 24000 samples.
        double ppq = (double) position.load() / rate * bpm / 60.0;
        if (loopBeats > 0.0)
            ppq = std::fmod (ppq, loopBeats);
        const double seconds = ppq * 60.0 / bpm;
        const auto samples = (juce::int64) std::llround (seconds * rate);
        PositionInfo info;
        if (loopBeats > 0.0)
        {
            info.setIsLooping (true);
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, loopBeats });
        }
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        // Bars are four beats long, matching the fixed 4/4 signature.
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
        info.setIsPlaying (playing);
        return info;
    }

    void advance (int samples)
    {
        // A stopped transport never moves, so every query reports the start.
        if (playing)
            position += samples;
    }

private:
    const double rate, bpm;
    const bool playing;
    const double loopBeats;
    std::atomic<juce::int64> position { 0 };
};
} // namespace plivenhost
