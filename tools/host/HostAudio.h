#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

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
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
        info.setIsPlaying (playing);
        return info;
    }

    void advance (int samples)
    {
        if (playing)
            position += samples;
    }

private:
    const double rate, bpm;
    const bool playing;
    const double loopBeats;
    std::atomic<juce::int64> position { 0 };
};

/** The block sizes of one render: fixed, or random between 1 and the maximum. */
class BlockSchedule
{
public:
    BlockSchedule (int fixedIn, juce::int64 seed, int maxIn) : fixed (fixedIn), random (seed), maximum (maxIn) {}
    int next() { return fixed > 0 ? fixed : 1 + random.nextInt (maximum); }
    int largest() const { return fixed > 0 ? fixed : maximum; }

private:
    int fixed;
    juce::Random random;
    int maximum;
};

/** Feeds the input through the plug-in block by block; runs on its own thread like a DAW's
    audio thread, or on the calling thread. */
struct Renderer
{
    juce::AudioPluginInstance& plugin;
    const juce::AudioBuffer<float>& input;
    const juce::AudioBuffer<float>* sidechain;
    const juce::MidiBuffer& midi;
    RunningPlayHead* playHead;
    BlockSchedule& schedule;
    juce::AudioBuffer<float>& output;

    void run();
};

/** Runs the renderer on an audio thread of its own while this thread runs the message loop, so
    the plug-in's timers run during the render as they do in a DAW. */
void renderWhilePumping (Renderer& renderer);

juce::AudioBuffer<float> readAudio (const juce::File& file, double& fileRate);

/** Every channel-voice message of the file, at its sample position for the given rate. */
juce::MidiBuffer readMidi (const juce::File& file, double rate);

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);
} // namespace plivenhost
