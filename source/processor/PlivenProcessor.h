#pragma once

#include "Engine.h"
#include "FillProgram.h"
#include "GuideClip.h"
#include "LayerSlot.h"
#include "ParamSnapshot.h"
#include "ParameterIds.h"
#include "Pattern.h"
#include "Recipe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>

/** The plug-in's processor: the model, the parameters, undo, the status line and the engine.
    The effect and the instrument differ only in the flag given to the constructor. */
class PlivenProcessor : public juce::AudioProcessor,
                        public juce::Timer
{
public:
    using Layer = pliven::LayerSlot;

    PlivenProcessor (int loadStartState, int isInstrumentBuild);
    ~PlivenProcessor() override;

    static void* operator new (size_t size);
    static void operator delete (void* memory);

    static juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout();

    //==============================================================================
    // Host interface
    const juce::String getName() const override;
    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double rate, int blockSize) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void timerCallback() override { serviceNonRealtime(); }

    //==============================================================================
    // Parameters
    /** Fills the snapshot from the raw values; no allocation, no lookup, no lock. */
    void takeParamSnapshot (pliven::ParamSnapshot& snapshot) const noexcept;
    /** The plain value of a parameter; 0 for an unknown ID. */
    float getParamValue (const juce::String& paramId) const;
    /** Sets a parameter as one host gesture, normalising the plain value. */
    void setParamValue (const juce::String& paramId, float plainValue);

    //==============================================================================
    // Status line and presets
    void setStatus (const juce::String& text);
    juce::String getStatus() const;
    juce::String getPresetName() const;
    void applyFactoryPreset (int index);

    /** Runs on the message thread 30 times a second. */
    void serviceNonRealtime();

    //==============================================================================
    const bool isInstrument;
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    pliven::Engine engine;
    std::atomic<uint64_t> revision { 0 };

private:
    static BusesProperties busesFor (bool instrument);
    void fillParameterTables();
    void applyStartState (bool loadStartState);

    mutable std::mutex modelMutex;
    std::array<Layer, pliven::numSlots> layers;
    pliven::Pattern pattern;
    pliven::FillProgram fill;
    pliven::Recipe recipe;
    pliven::GuideClip guideClip;
    juce::String status { "Drop a sample on a layer. It follows the guide." };
    juce::String presetName { "INIT" };
    int32_t learnTake = 1;
    int32_t learnLayer = 0;
    juce::ValueTree editBefore;
    int32_t editDepth = 0;
    double snapshotTempo = 120.0;
    std::array<std::atomic<int32_t>, pliven::numSlots> generation {};
    std::atomic<int32_t> pendingLoads { 0 };
    juce::ThreadPool pool { 2 };
    juce::MemoryBlock stateA, stateB;
    bool bActive = false;
    std::atomic<bool> userPreset { false };
    std::atomic<int32_t> factoryIndex { 0 };
    std::atomic<int32_t> pendingProgram { -1 };
    double sampleRate = 48000.0;
    double beatClock = 0.0;
    std::map<juce::String, std::atomic<float>*> paramById;
    std::array<std::array<std::atomic<float>*, pliven::paramIds::numPerLayer>, pliven::paramIds::numLayerParamBlocks> layerParams {};
    std::array<std::atomic<float>*, pliven::paramIds::numGlobal> globalParams {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlivenProcessor)
};
