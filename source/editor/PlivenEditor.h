#pragma once

#include "ChoiceChip.h"
#include "DetailPanel.h"
#include "FavouriteStar.h"
#include "FavouriteStore.h"
#include "GuideStrip.h"
#include "HelpOverlay.h"
#include "Knob.h"
#include "LayerRow.h"
#include "ParamChip.h"
#include "PlivenLook.h"
#include "PresetEntry.h"
#include "TrackStage.h"
#include "ValueBar.h"
#include "View.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class PlivenProcessor;

/** The plug-in's fixed 1120 x 720 window: header, the LAYERS, ROLL and FILL pages, the SETTINGS
    overlay, help, favourites and file drops. Its 30 Hz timer runs the processor's service routine
    and refreshes everything from the model. */
class PlivenEditor : public juce::AudioProcessorEditor,
                     public juce::FileDragAndDropTarget,
                     public juce::Timer
{
public:
    explicit PlivenEditor (PlivenProcessor& processor);
    ~PlivenEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void showPage();
    void setSettingsOpen (bool open);
    void selectRow (int row);
    /** The target of a file drag at window height y: -1 the guide strip, 0..3 a layer row. */
    int dropTargetAt (int y) const;

    // The preset bar (PresetMenu.cpp, PresetFiles.cpp, EditorCommands.cpp)
    /** The build's factory presets, then the preset files of the user's preset folder. */
    std::vector<PresetEntry> presetList() const;
    juce::PopupMenu presetMenuItems (const std::vector<PresetEntry>& list);
    void showPresetMenu();
    /** Runs a preset menu item; the IDs refer to the list the menu was made from. */
    void choosePresetItem (int id, const std::vector<PresetEntry>& list);
    /** Loads the next (+1) or previous (-1) preset of the list, or of its favourites only. */
    void stepPreset (int direction);
    void loadPresetEntry (const PresetEntry& entry);
    void savePresetAs();
    /** Saves to the chosen file with the ".pliven" extension, asking first when that file exists. */
    void saveChosenPreset (const juce::File& chosen);
    void loadPresetFile();
    void toggleFavourite();
    static void openPresetFolder();

    // The pattern chips' menus (PatternMenus.cpp)
    void gridMenu();
    void lengthMenu();
    void rhythmMenu();

    /** The SAVE or LOAD chooser, kept alive while it is open. */
    std::unique_ptr<juce::FileChooser> chooser;
    static constexpr int onlyFavouritesItem = 9001, savePresetItem = 9002, loadPresetItem = 9003, openFolderItem = 9004;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The five lines under the settings controls. */
    juce::StringArray settingsLines() const;
    /** The footer's left part: maker, product and version, voices and tempo. */
    juce::String footerText() const;

    std::vector<juce::Component*> layersComponents();
    std::vector<juce::Component*> rollComponents();
    std::vector<juce::Component*> fillComponents();
    std::vector<juce::Component*> settingsComponents();

    PlivenProcessor& processor;
    PlivenLook look;
    juce::Image logo;
    FavouriteStore favourites { FavouriteStore::defaultFile() };
    juce::TooltipWindow tooltips { this, 700 };
    View view;

    juce::TextButton previousButton { "<" }, nextButton { ">" }, presetButton { "INIT" }, saveButton { "SAVE" },
        abButton { "A" }, copyAbButton { "A>B" }, undoButton { "UNDO" }, redoButton { "REDO" },
        settingsButton { "SETTINGS" }, helpButton { "?" };
    orlenby::FavouriteStar star;
    std::array<juce::TextButton, 3> tabs;

    ValueBar trackBar { "TRACK", "Level of the track itself. Lower it and the layers replace the track while they play." };
    ValueBar layersBar { "LAYERS", "Level of all layers." };
    ValueBar outBar { "OUT", "Output level." };
    ValueBar swingBar { "SWING", "Swing of the pattern grid." };

    GuideStrip guideStrip { view };
    ChoiceChip followChip { processor, "FOLLOW",
                            "What the layers follow. AUTO = a dropped clip, else MIDI if notes arrive, else the track itself." };
    ParamChip hearChip { "HEAR" };
    Chip removeChip { "REMOVE", false };

    std::array<std::unique_ptr<LayerRow>, 4> rows;

    Chip gridChip { "1/16", false }, lengthChip { "1 BAR", false }, rhythmsChip { "RHYTHMS", false },
        learnChip { "LEARN", true }, clearChip { "CLEAR", false };

    DetailPanel detailPanel { view, processor };
    TrackStage trackStage { view };

    Knob rollKnob { "ROLL", "One knob: more ghost notes, louder." };
    Knob toneKnob { "TONE", "Darker / brighter ghosts." };
    Knob pitchKnob { "PITCH", "Ghost pitch." };
    Knob decayKnob { "DECAY", "Ghost length." };
    Knob amountKnob { "AMOUNT", "How much of the fill is heard." };
    Knob everyKnob { "EVERY", "Loop length the fill closes." };
    Knob lengthKnob { "LENGTH", "Fill length at the end of the cycle." };
    Knob variationKnob { "VARIATION", "Another variation (whole loop)." };
    Chip tightChip { "TIGHT", false }, swingChip { "SWING", false }, hypnoticChip { "HYPNOTIC", false };
    Chip fewerChip { "-", false }, moreChip { "+", false }, newVariationChip { "NEW VARIATION", false };
    ParamChip wholeLoopChip { "WHOLE LOOP" };

    Knob sensitivityKnob { "SENSITIVITY", "How easily a hit of the track counts as a hit." };
    Knob humanizeKnob { "HUMANIZE", "ROLL: timing / level variation." };
    Knob widthKnob { "WIDTH", "Stereo spread of the track's own layers." };
    ValueBar guideClipBar { "GUIDE CLIP", "Level of a dropped audio guide clip." };
    ChoiceChip keyChip { processor, "KEY", "The song's key (for KEY MATCH and re-note fills). AUTO = detected from the guide." };
    ChoiceChip scaleChip { processor, "SCALE", "The song's scale." };
    Chip saveDefaultChip { "SAVE AS MY DEFAULT", false }, factoryResetChip { "FACTORY RESET", false },
        presetFolderChip { "OPEN PRESET FOLDER", false };

    HelpOverlay helpOverlay;

    bool settingsOpen = false;
    int page = -1;
    juce::int64 lastRevision = -1;
    juce::String status;

private:
    void bindCommands();
    void bindPresetCommands();
    void runDrop (const juce::StringArray& files, int target);
    void layOutStageControls();
    void refreshPatternChips();
    void refreshFollowChip();
    void refreshLearnChip();
    void paintSettings (juce::Graphics& g);
    void paintRuler (juce::Graphics& g);
    void paintFooter (juce::Graphics& g);
    int statusLineRight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlivenEditor)
};
