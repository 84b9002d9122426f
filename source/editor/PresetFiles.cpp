// The SAVE and LOAD choosers of the preset bar. A chosen save name always ends in ".pliven"; the
// question before replacing a file is asked about that final name, not about the name typed.

#include "PlivenEditor.h"

#include "DropPlan.h"
#include "PlivenProcessor.h"

namespace
{
const juce::String presetPattern { "*.pliven;*.PLIVEN" };
} // namespace

void PlivenEditor::savePresetAs()
{
    const auto folder = PlivenProcessor::presetFolder();
    folder.createDirectory();
    chooser = std::make_unique<juce::FileChooser> (
        "Save PLIVEN preset", folder.getChildFile (PlivenProcessor::presetFileName (processor.getPresetName())),
        presetPattern, true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<PlivenEditor> (this)] (const juce::FileChooser& fc) {
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  safe->saveChosenPreset (fc.getResult());
                          });
}

void PlivenEditor::saveChosenPreset (const juce::File& chosen)
{
    const auto file = isPresetFile (chosen) ? chosen : chosen.withFileExtension ("pliven");
    if (! file.exists())
    {
        processor.savePreset (file);
        return;
    }

    // No icon: the framework draws its question mark in a system font and a colour of its own.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::NoIcon)
                                      .withTitle ("Replace preset?")
                                      .withMessage ("\"" + file.getFileName() + "\" already exists. Replace it?")
                                      .withButton ("Replace")
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (this),
                                  [safe = juce::Component::SafePointer<PlivenEditor> (this), file] (int result) {
                                      if (safe != nullptr && result == 1)
                                          safe->processor.savePreset (file);
                                  });
}

void PlivenEditor::loadPresetFile()
{
    chooser = std::make_unique<juce::FileChooser> ("Load PLIVEN preset", PlivenProcessor::presetFolder(), presetPattern,
                                                   true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<PlivenEditor> (this)] (const juce::FileChooser& fc) {
                              if (safe != nullptr && fc.getResult().existsAsFile())
                                  safe->processor.loadPreset (fc.getResult());
                          });
}
