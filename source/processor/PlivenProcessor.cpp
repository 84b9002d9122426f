#include "PlivenProcessor.h"

#include <cmath>
#include <new>

namespace
{
constexpr std::align_val_t processorAlignment { 64 };


bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

juce::AudioProcessor::BusesProperties PlivenProcessor::busesFor (bool instrument)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    if (instrument)
        return BusesProperties().withOutput ("Output", stereo, true);

    return BusesProperties()
        .withInput ("Input", stereo, true)
        .withOutput ("Output", stereo, true)
        .withInput ("Sidechain", stereo, false);
}

void* PlivenProcessor::operator new (size_t size)
{
    return ::operator new (size, processorAlignment);
}

void PlivenProcessor::operator delete (void* memory)
{
    ::operator delete (memory, processorAlignment);
}

PlivenProcessor::PlivenProcessor (int loadStartState, int isInstrumentBuild)
    : juce::AudioProcessor (busesFor (isInstrumentBuild != 0)),
      isInstrument (isInstrumentBuild != 0),
      parameters (*this, &undoManager, "PARAMS", parameterLayout())
{
    fillParameterTables();
    engine.prepare (48000.0, 512, isInstrument);
    setLatencySamples (engine.latency);
    applyStartState (loadStartState != 0);
    undoManager.clearUndoHistory();
    serviceNonRealtime();
    startTimerHz (30);
}

PlivenProcessor::~PlivenProcessor()
{
    stopTimer();
    pool.removeAllJobs (true, 20000);
    undoManager.clearUndoHistory();
}

void PlivenProcessor::fillParameterTables()
{
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            paramById[ranged->getParameterID()] = parameters.getRawParameterValue (ranged->getParameterID());

    namespace ids = pliven::paramIds;
    for (size_t i = 0; i < globalParams.size(); ++i)
        globalParams[i] = parameters.getRawParameterValue (ids::global[i]);

    for (size_t n = 0; n < layerParams.size(); ++n)
        for (size_t k = 0; k < ids::layerKeys.size(); ++k)
            layerParams[n][k] = parameters.getRawParameterValue ("l" + juce::String ((int) n + 1) + ids::layerKeys[k]);
}

void PlivenProcessor::applyStartState (bool loadStartState)
{
    applyFactoryPreset (0);
    if (! loadStartState)
        return;

    const auto startName = isInstrument ? "Follow - Notes + Rhythm" : "Follow - Hit On Every Hit";
    for (int i = 0; i < getNumPrograms(); ++i)
        if (getProgramName (i) == startName)
            applyFactoryPreset (i);
}

const juce::String PlivenProcessor::getName() const
{
    return isInstrument ? "Orlenby PLIVEN Instrument" : "Orlenby PLIVEN";
}

juce::AudioProcessorEditor* PlivenProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool PlivenProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty() || ! isMonoOrStereo (layouts.getMainOutputChannelSet()))
        return false;

    if (isInstrument)
        return layouts.inputBuses.isEmpty() || layouts.inputBuses.getReference (0).isDisabled();

    if (layouts.getMainInputChannelSet() != layouts.getMainOutputChannelSet())
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto& side = layouts.inputBuses.getReference (1);
        return side.isDisabled() || isMonoOrStereo (side);
    }
    return true;
}

void PlivenProcessor::prepareToPlay (double rate, int blockSize)
{
    if (! (rate > 0.0))
        rate = 48000.0;
    sampleRate = rate;
    engine.prepare (rate, blockSize, isInstrument);
    setLatencySamples (engine.latency);
    beatClock = 0.0;
}

void PlivenProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int outChannels = getMainBusNumOutputChannels();
    if (n < 1 || outChannels < 1)
        return;

    const float* inL = nullptr;
    const float* inR = nullptr;
    if (! isInstrument && getMainBusNumInputChannels() > 0)
    {
        inL = buffer.getReadPointer (0);
        inR = getMainBusNumInputChannels() > 1 ? buffer.getReadPointer (1) : nullptr;
    }

    float* outL = buffer.getWritePointer (0);
    float* outR = outChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    engine.render (inL, inR, nullptr, nullptr, outL, outR, n);

    for (int ch = outChannels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);
}

void PlivenProcessor::setStatus (const juce::String& text)
{
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        status = text;
    }
    ++revision;
}

juce::String PlivenProcessor::getStatus() const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return status;
}

juce::String PlivenProcessor::getPresetName() const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return presetName;
}

void PlivenProcessor::serviceNonRealtime()
{
}
