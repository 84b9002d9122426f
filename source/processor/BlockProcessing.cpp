// The processor's only code on the audio thread: take the newest snapshot and clip, gather the
// block's audio, transport, notes and parameters, render, and hand replaced snapshots back.
// No lock, no allocation.

#include "PlivenProcessor.h"

#include <cmath>

void PlivenProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (n < 1)
        return;

    // A new snapshot is taken only when no replaced one is still held.
    if (retiredSnapshot.load (std::memory_order_relaxed) == nullptr)
        if (auto* taken = pendingSnapshot.exchange (nullptr, std::memory_order_acq_rel))
        {
            retiredSnapshot.store (currentSnapshot.load (std::memory_order_relaxed), std::memory_order_relaxed);
            currentSnapshot.store (taken, std::memory_order_relaxed);
        }

    // A new clip is taken only when the old one can go back at once.
    if (pendingClip.load (std::memory_order_relaxed) != nullptr && ! clipReturnQueue.isFull())
        if (auto* taken = pendingClip.exchange (nullptr, std::memory_order_acq_rel))
        {
            if (auto* old = currentClip.load (std::memory_order_relaxed))
                clipReturnQueue.push (old);
            currentClip.store (taken, std::memory_order_relaxed);
        }

    const int channels = isInstrument ? buffer.getNumChannels() : getMainBusNumInputChannels();
    if (channels < 1)
        return;

    const float* sideL = nullptr;
    const float* sideR = nullptr;
    if (! isInstrument && getBusCount (true) >= 2)
        if (auto* side = getBus (true, 1); side != nullptr && side->isEnabled())
        {
            const int first = side->getChannelIndexInProcessBlockBuffer (0);
            const int count = side->getNumberOfChannels();
            if (count >= 1 && first + count <= buffer.getNumChannels())
            {
                sideL = buffer.getReadPointer (first);
                sideR = count >= 2 ? buffer.getReadPointer (first + 1) : nullptr;
            }
        }

    // Transport: the host's when it gives a usable song position, else our own beat clock.
    pliven::Transport transport;
    bool ownClock = true;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm >= 20.0 && *bpm <= 400.0)
                transport.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
            {
                transport.ppq = *ppq;
                ownClock = false;
            }
            if (const auto signature = position->getTimeSignature())
            {
                transport.numerator = signature->numerator;
                transport.denominator = signature->denominator;
            }
            transport.playing = position->getIsPlaying();
        }
    if (ownClock)
    {
        transport.ppq = beatClock;
        transport.playing = true;
        beatClock += n * transport.bpm / (sampleRate.load (std::memory_order_relaxed) * 60.0);
    }
    transport.valid = 1;

    // Note events, at most 512 per block; everything else uses no place.
    int eventCount = 0;
    for (const auto metadata : midi)
    {
        if (eventCount >= pliven::maxMidiEvents)
            break;
        const auto message = metadata.getMessage();
        auto& event = midiEvents[(size_t) eventCount];
        if (message.isNoteOn (false))
            event = { metadata.samplePosition, message.getNoteNumber(), message.getVelocity() / 127.0f, true };
        else if (message.isNoteOff (true))
            event = { metadata.samplePosition, message.getNoteNumber(), 0.0f, false };
        else
            continue;
        ++eventCount;
    }
    midi.clear();

    pliven::ParamSnapshot params;
    takeParamSnapshot (params);

    const float* inL = nullptr;
    const float* inR = nullptr;
    if (! isInstrument)
    {
        inL = buffer.getReadPointer (0);
        inR = channels > 1 ? buffer.getReadPointer (1) : nullptr;
    }
    float* outL = buffer.getWritePointer (0);
    float* outR = channels > 1 && buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    engine.render (inL, inR, sideL, sideR, outL, outR, n, transport, midiEvents.get(), eventCount, params,
                   currentSnapshot.load (std::memory_order_relaxed), currentClip.load (std::memory_order_relaxed));

    for (int ch = std::max (2, channels); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    // Hand the replaced snapshot back once no voice plays a sample only it holds.
    if (auto* retired = retiredSnapshot.load (std::memory_order_relaxed))
        if (engine.staleVoices.load (std::memory_order_relaxed) < 1 && snapshotReturnQueue.push (retired))
            retiredSnapshot.store (nullptr, std::memory_order_relaxed);
}
