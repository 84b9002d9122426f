#pragma once

#include "Engine.h"
#include "EngineRecords.h"
#include "FactoryPreset.h"
#include "FillProgram.h"
#include "GuideClip.h"
#include "LayerSlot.h"
#include "LoadResult.h"
#include "MessageThreadHold.h"
#include "ParamSnapshot.h"
#include "ParameterIds.h"
#include "Pattern.h"
#include "ProgramTree.h"
#include "Recipe.h"
#include "SampleCache.h"
#include "ShiftBankRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <deque>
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
    using LoadResult = pliven::LoadResult;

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
    /** The version-2 path of the state reader: INIT, then the old parameters and lanes. */
    void migrateVersion2 (const juce::ValueTree& root);
    /** The "value" of the first child of params whose "id" is id; fallback when there is none,
        it has no value, or the value is not a number. */
    static float legacyParam (const juce::ValueTree& params, const char* id, float fallback);
    /** "default.pliven" in "Orlenby Audio/Pliven" under the user's application-data folder. */
    static juce::File defaultPresetFile();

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
    bool isUserPreset() const noexcept { return userPreset.load(); }
    /** True while side B of the A/B compare is the active one. Message thread. */
    bool isBActive() const noexcept { return bActive; }
    int getFactoryIndex() const noexcept { return factoryIndex.load(); }

    /** The factory table indices this build offers, in table order: all of them in the effect,
        those that do not need the track in the instrument. The host's programs are this list. */
    std::vector<int> factoryPresetList() const;
    /** Applies a factory preset (index clamped to the table) as one undo step "Preset". */
    void applyFactoryPreset (int index);

    /** Writes the state to a preset file; the current preset takes the file's name once written. */
    void savePreset (const juce::File& file);
    /** Restores a preset file; the current preset takes the file's name once restored. */
    void loadPreset (const juce::File& file);
    /** Writes the state to the default preset file that new instances start from. */
    void saveAsDefault();
    /** Deletes the default preset file and applies factory preset 0. */
    void factoryReset();
    /** Stores the state in the active compare slot and switches to the other one. */
    void toggleAB();
    /** Stores the state in the inactive compare slot. */
    void copyAB();
    /** "Orlenby Audio/Pliven/Presets" under the user's application-data folder (not created). */
    static juce::File presetFolder();
    /** A legal file name (with ".pliven") for a preset name, which may hold "/" or ":". */
    static juce::String presetFileName (const juce::String& presetName);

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
    /** Opens a model edit; nested edits collapse into the outermost one. On a thread other than
        the message thread edits record nothing, so this and endEdit do nothing there. */
    void beginEdit();
    /** Closes an edit; the outermost records one step when the model changed. With joinCurrent
        the step joins the transaction the caller began (with beginUndoStep) under the same name. */
    void endEdit (const juce::String& name, bool joinCurrent);
    /** Begins the named transaction of an operation that sets parameters and then edits the model
        ("Load sample", "Preset", "Learn"): parameter changes made before it stay in the step before. */
    void beginUndoStep (const juce::String& name);
    /** One user action that edits the model (through non-undoable edits) and sets parameters,
        recorded as one undo step of that name, parameters included. */
    void editAsOneStep (const juce::String& name, const std::function<void()>& action);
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
        destruction): at once on the message thread, otherwise as a restore's pending reset. */
    void clearUndoHistory();

    //==============================================================================
    // Slot operations (message thread)
    /** Starts a load of an audio file into a slot (0..4) on the worker pool; the service routine
        applies it when it has finished, unless the slot was changed meanwhile. */
    void loadFile (int slot, const juce::File& file);
    /** The same load on the calling thread, applied at once; true when a sample was made. */
    bool loadFileSync (int slot, const juce::File& file);
    /** Sleeps while pool loads are running, then runs the service routine once. */
    void waitForLoads();
    void loadBuiltin (int slot, int builtinIndex);
    void setSelf (int slot);
    void clearSlot (int slot);
    void reslice (int slot);
    void applyRhythm (int layer, int rhythm);
    bool loadGuide (const juce::File& file);
    void removeGuide();
    void armLearn (int layer);
    juce::String describeLayer (int slot) const;
    static bool isAudioFile (const juce::File& file);
    static bool isMidiFile (const juce::File& file);
    /** Rewrites a layer's 64 steps from the captures of a LEARN take. */
    static void writeLearnPattern (Layer& layer, const std::vector<pliven::LearnCapture>& captures, float referenceNote);
    /** Loads in flight on the pool. */
    int getPendingLoads() const noexcept { return loadInbox->pending.load(); }
    int getGeneration (int slot) const noexcept { return generation[(size_t) juce::jlimit (0, 4, slot)].load(); }

    //==============================================================================
    // Loaded samples
    /** Applies a finished load to the slot as it is now. */
    void applyLoadedSample (int slot, std::shared_ptr<pliven::SampleData> sample, bool autoConfiguration, juce::String message);
    /** Applies a finished load only while the slot's generation is still the one the load was
        started with, checked under the model mutex at every write into the model. */
    void applyLoadedSample (int slot, std::shared_ptr<pliven::SampleData> sample, bool autoConfiguration, juce::String message,
                            int expectedGeneration);
    /** A layer now holding a new sample: its whole region, automatic length and root, and the
        slice mode its analysis suggests. Steps, slices and the loading flag stay as they are. */
    static void holdNewSample (Layer& layer, const std::shared_ptr<pliven::SampleData>& sample);
    void autoConfigure (int slot, const pliven::SampleData& sample);
    std::vector<int> computeSlices (const Layer& layer) const;
    double loopBeats (const Layer& layer, bool& tempoLocked) const;
    std::shared_ptr<pliven::SampleData> cacheLookup (const juce::String& hash) const;
    void cacheInsert (const std::shared_ptr<pliven::SampleData>& sample);
    std::shared_ptr<pliven::SampleData> builtinSample (int index);
    pliven::GuideClip guideClipFromSample (const pliven::SampleData& sample) const;
    /** Re-creates every slot's sample at the current rate, scaling regions and slices. */
    void recreateSamples();

    //==============================================================================
    // Snapshot hand-off to the audio thread
    /** A new render snapshot built from the model under the model mutex; the caller owns it. */
    pliven::RenderSnapshot* buildRenderSnapshot() const;
    /** Publishes the model to the audio thread; call after every model change. */
    void publishSnapshot();
    /** Publishes the model's guide clip to the audio thread; call whenever the clip changes. */
    void publishClip();

    /** Where the snapshots and clips are in their hand-off (for diagnostics and tests). */
    struct HandOffState
    {
        const pliven::RenderSnapshot* pending = nullptr;
        const pliven::RenderSnapshot* current = nullptr;
        const pliven::RenderSnapshot* retired = nullptr;
        const pliven::ClipSnapshot* pendingClip = nullptr;
        const pliven::ClipSnapshot* currentClip = nullptr;
        int queuedSnapshots = 0;
        int queuedClips = 0;
    };
    HandOffState getHandOffState() const noexcept;

    //==============================================================================
    const bool isInstrument;

private:
    // Declared before every member a message-thread timer uses, so it lets go after them.
    pliven::MessageThreadHold destructionHold;

public:
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    pliven::Engine engine;
    std::atomic<uint64_t> revision { 0 };

private:
    static BusesProperties busesFor (bool instrument);
    static std::vector<int> offeredFactoryPresets (bool instrument);
    /** One lane of a factory preset into a sound layer, by the rules for the user's own samples. */
    void applyPresetLane (size_t slot, const pliven::PresetLane& lane);
    /** Slices every sound layer that holds a sample but no slices yet (a new built-in sound). */
    void sliceNewBuiltinSounds();
    void fillParameterTables();
    void applyStartState (bool loadStartState);

    const std::vector<int> offeredPresets = offeredFactoryPresets (isInstrument);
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
    /** Finds the sample a restored LAYER names: sample cache, embedded copy, then the file.
        A decoder that throws leaves "Cannot read " and the name in failure. */
    std::shared_ptr<pliven::SampleData> findStoredSample (const pliven::StoredSample& stored, const juce::String& name,
                                                          double rate, double tempo, juce::String& failure);
    /** True where the undo manager, the parameter tree's state and the open edit may be used: on
        JUCE's message thread or a thread holding its lock (or when there is no message manager). */
    static bool onMessageThread();
    void flushParameterChanges();
    void restartOpenEdit();
    std::atomic<double> snapshotTempo { 120.0 }; // published from the message thread and from restores on host threads
    std::array<std::atomic<int32_t>, pliven::numSlots> generation {};
    // Slot operations and loads: the cache and the inbox are shared with the running load jobs.
    std::vector<pliven::LearnCapture> learnCaptures;
    std::deque<pliven::HitEvent> hitHistory;
    std::array<juce::String, pliven::numSlots> nameBeforeLoad;  // name to restore when a load into a slot without a sample fails
    std::shared_ptr<pliven::SampleCache> sampleCache = std::make_shared<pliven::SampleCache>();
    std::shared_ptr<pliven::LoadInbox> loadInbox = std::make_shared<pliven::LoadInbox>();
    juce::ThreadPool pool { 2 };
    std::atomic<pliven::RenderSnapshot*> pendingSnapshot { nullptr }, currentSnapshot { nullptr }, retiredSnapshot { nullptr };
    std::atomic<pliven::ClipSnapshot*> pendingClip { nullptr }, currentClip { nullptr };
    pliven::SpscQueue<pliven::RenderSnapshot*, 33> snapshotReturnQueue;
    pliven::SpscQueue<pliven::ClipSnapshot*, 17> clipReturnQueue;
    /** Frees pending, current, retired and queued snapshots and clips (destructor only). */
    void releaseSnapshots();
    /** buildRenderSnapshot with the model mutex already held. */
    pliven::RenderSnapshot* buildSnapshotOfModel() const;
    /** Runs write under the model mutex when the slot's generation is still the expected one. */
    bool writeIfCurrent (size_t slot, int expectedGeneration, const std::function<void()>& write);
    void startLoadJob (int slot, int gen, const juce::File& file, std::shared_ptr<pliven::SampleData> recreateFrom);
    void applyFinishedLoads();
    /** Every sample plays as soon as it is made; its pitch-shift bank, which takes seconds per
        second of audio, renders afterwards while the layer holds it, copy by copy. A newer load
        into the layer, a clear, a restore of another sample or the processor's end cancels it. */
    void renderShiftBanks();
    juce::SharedResourcePointer<pliven::ShiftBankRenderer> shiftBankRenderer;
    std::array<std::shared_ptr<pliven::ShiftBankRenderer::Handle>, pliven::numSoundLayers> shiftBankRenders;
    void collectEngineReports();
    void freeReturnedObjects();
    void completeLearnTake();
    /** LEARN through the recipe (effect build with rules): turns the take into layers. */
    void completeLearnFromRecipe (const std::vector<pliven::LearnCapture>& captures,
                                  const pliven::Recipe& takeRecipe, const pliven::Pattern& takePattern);
    void followSongTempo();
    juce::MemoryBlock stateA, stateB;
    // An old-format block (version 2 or older) restored on a host thread other than the message
    // thread: it applies a factory preset and sets parameters as undoable gestures, so the
    // message thread's next timer tick restores it (a newer restore drops it).
    std::mutex deferredStateMutex;
    juce::MemoryBlock deferredState;
    void applyDeferredState();
    /** Reports "Invalid PLIVEN state." for no data, an empty block or one above 256 MiB. */
    bool rejectImplausibleBlock (const void* data, size_t sizeInBytes);
    /** Restores a state block of a plausible size; true when it was a state of this format
        (version 2 or later) and replaced the model, false when it reported a failure. */
    bool restoreState (const void* data, int sizeInBytes);
    /** The same for a whole block on the message thread (presets, the default, A/B). */
    bool restoreState (const juce::MemoryBlock& block);
    /** The state block, storing the given preset name and user-preset flag. */
    void writeState (juce::MemoryBlock& destData, const juce::String& storedName, bool storedUserPreset);
    bool bActive = false;
    std::atomic<bool> userPreset { false };
    std::atomic<int32_t> factoryIndex { 0 };
    std::atomic<int32_t> pendingProgram { -1 };
    std::atomic<double> sampleRate { 48000.0 }; // written by the host's prepare, read by the message thread
    double beatClock = 0.0;
    std::unique_ptr<pliven::MidiEvent[]> midiEvents = std::make_unique<pliven::MidiEvent[]> (pliven::maxMidiEvents);
    std::map<juce::String, std::atomic<float>*> paramById;
    /** A parameter's raw value as the audio thread reads it: a host may write NaN or infinity
        through the normalised interface, and the engine then sees the parameter's default. */
    struct RawParam
    {
        std::atomic<float>* value = nullptr;
        float fallback = 0.0f;

        float read() const noexcept
        {
            const float v = value->load (std::memory_order_relaxed);
            return std::isfinite (v) ? v : fallback;
        }
    };
    std::array<std::array<RawParam, pliven::paramIds::numPerLayer>, pliven::paramIds::numLayerParamBlocks> layerParams {};
    std::array<RawParam, pliven::paramIds::numGlobal> globalParams {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlivenProcessor)
};
