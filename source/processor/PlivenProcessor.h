#pragma once

#include "Engine.h"
#include "EngineRecords.h"
#include "FillProgram.h"
#include "GuideClip.h"
#include "LayerSlot.h"
#include "ParamSnapshot.h"
#include "ParameterIds.h"
#include "Pattern.h"
#include "ProgramTree.h"
#include "Recipe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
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
    // Model access, edits and undo (ModelEdits.cpp, ProgramAccess.cpp)
    // Copies are taken under the model mutex, from any thread but the audio thread.
    Layer copyLayer (int slot) const;
    pliven::Pattern getPattern() const;
    pliven::FillProgram getFillProgram() const;
    pliven::GuideClip getGuideClip() const;
    pliven::Recipe getRecipe() const;
    /** Replaces the recipe; publishes nothing and records no undo step. */
    void setRecipe (const pliven::Recipe& newRecipe);
    std::vector<pliven::HitEvent> getHitHistory() const;
    /** A render snapshot built fresh from the model. */
    pliven::RenderSnapshot getRenderSnapshot() const;

    using LayerEdit = std::function<void (Layer&)>;
    using PatternEdit = std::function<void (pliven::Pattern&, std::array<Layer, pliven::numSlots>&, pliven::FillProgram&)>;
    /** Runs fn on slot 0..4 under the model mutex and publishes; undoable makes it the step "Edit layer". */
    void editLayer (int slot, const LayerEdit& fn, bool undoable);
    /** Runs fn on the pattern, the layers and the fill program, clamps the length to 1..64 and
        publishes; undoable makes it the step "Edit pattern". */
    void editPattern (const PatternEdit& fn, bool undoable);
    /** Opens a model edit; nested edits collapse into the outermost one. Message thread. */
    void beginEdit();
    /** Closes an edit; the outermost records one step when the model changed. With joinCurrent
        the step joins the transaction the caller began (with beginUndoStep) under the same name. */
    void endEdit (const juce::String& name, bool joinCurrent);
    /** Begins the named transaction of an operation that sets parameters and then edits the model
        ("Load sample", "Preset", "Learn"): parameter changes made before it stay in the step before. */
    void beginUndoStep (const juce::String& name);
    /** Undo and redo of the editor: runs any history reset a restore left pending first. */
    bool undoStep();
    bool redoStep();

    /** The PROGRAM tree of the model (audio embedded only for a saved state). */
    juce::ValueTree writeProgram (bool embedAudio) const;
    /** Replaces the whole model by a PROGRAM tree, raises every slot's generation and publishes. */
    void readProgram (const juce::ValueTree& program);
    /** Undo side of a state restore; call once the parameters and the model were replaced, from
        any thread. Any open edit is dropped, and the undo history is cleared: at once on the
        message thread, otherwise on the message thread's next edit, undo or service run. */
    void noteStateRestored();
    /** Runs the history reset a restore on another thread left pending. Message thread only. */
    void applyPendingRestore();
    /** Empties the undo history, parameter changes not yet recorded included (the start sequence,
        destruction). Message thread. */
    void clearUndoHistory();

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
    std::vector<std::shared_ptr<pliven::SampleData>> editSamples;
    int32_t editDepth = 0;
    uint64_t editEpoch = 0;                       // restoreEpoch when the open edit captured editBefore
    uint64_t restoreEpoch = 0;                    // raised under modelMutex by every state restore
    std::atomic<bool> historyResetPending { false };
    friend struct ModelAction;
    /** The PROGRAM tree without audio, the restore count it belongs to and the samples it names. */
    juce::ValueTree captureProgram (uint64_t& epoch, std::vector<std::shared_ptr<pliven::SampleData>>& samples) const;
    /** readProgram; undo and redo pass the restore count of their step and change nothing when a
        restore came in between. */
    void applyProgram (const juce::ValueTree& program, const uint64_t* expectedEpoch);
    /** Finds the sample a restored LAYER names: sample cache, embedded copy, then the file. */
    std::shared_ptr<pliven::SampleData> findStoredSample (const pliven::StoredSample& stored, const juce::String& name,
                                                          double tempo);
    void flushParameterChanges();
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
