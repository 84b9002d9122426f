#include "PlivenProcessor.h"

#include "StoredSampleFile.h"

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
    // The start sequence leaves no undo step. A host that creates the processor on a thread of its
    // own leaves the history to the message thread, which empties it on its first service run.
    clearUndoHistory();
    serviceNonRealtime();
    startTimerHz (30);
}

PlivenProcessor::~PlivenProcessor()
{
    destructionHold.hold();
    stopTimer();
    // Running load jobs are asked to exit and waited for without a time limit: they hold the
    // cache and the inbox by shared ownership and check their exit flag while hashing, so they
    // end soon and never touch the processor, and no job is left running when the pool's
    // threads are stopped.
    pool.removeAllJobs (true, -1);
    clearUndoHistory();
    releaseSnapshots();
}

void PlivenProcessor::fillParameterTables()
{
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            paramById[ranged->getParameterID()] = parameters.getRawParameterValue (ranged->getParameterID());

    namespace ids = pliven::paramIds;
    const auto rawParam = [this] (const juce::String& paramId)
    {
        auto* param = parameters.getParameter (paramId);
        return RawParam { parameters.getRawParameterValue (paramId),
                          param->convertFrom0to1 (param->getDefaultValue()) };
    };

    for (size_t i = 0; i < globalParams.size(); ++i)
        globalParams[i] = rawParam (ids::global[i]);

    for (size_t n = 0; n < layerParams.size(); ++n)
        for (size_t k = 0; k < ids::layerKeys.size(); ++k)
            layerParams[n][k] = rawParam ("l" + juce::String ((int) n + 1) + ids::layerKeys[k]);
}

void PlivenProcessor::applyStartState (bool loadStartState)
{
    applyFactoryPreset (0);
    if (! loadStartState)
        return;

    const auto startName = isInstrument ? "Follow - Notes + Rhythm" : "Follow - Hit On Every Hit";
    const auto& table = pliven::factoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == startName)
            applyFactoryPreset ((int) i);

    // The user's own default, when there is one that can be read (a regular file below 256 MiB).
    const auto defaultFile = defaultPresetFile();
    juce::MemoryBlock block;
    if (pliven::isRegularFile (defaultFile) && defaultFile.getSize() < 0x10000000 && defaultFile.loadFileAsData (block))
        setStateInformation (block.getData(), (int) block.getSize());
}

const juce::String PlivenProcessor::getName() const
{
    return isInstrument ? "Orlenby PLIVEN Instrument" : "Orlenby PLIVEN";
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
    const double previousRate = sampleRate.load();
    engine.prepare (rate, blockSize, isInstrument);
    // The engine holds an absurd host rate to the range it can render at; samples follow it.
    const double preparedRate = engine.sampleRate;
    sampleRate.store (preparedRate);
    sampleCache->setRate (preparedRate);
    setLatencySamples (engine.latency);
    beatClock = 0.0;

    if (std::abs (preparedRate - previousRate) > 0.5)
        recreateSamples();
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
