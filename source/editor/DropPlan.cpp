/*
 * Turns the dropped file paths into ordered preset, guide and layer actions for the editor to run.
 */
#include "DropPlan.h"

#include "PlivenProcessor.h"

bool isPresetFile (const juce::File& file)
{
    return file.hasFileExtension (".pliven");
}

std::vector<DropAction> planDrop (const juce::StringArray& files, int target)
{
    std::vector<DropAction> actions;
    int end = files.size();
    // Only the first preset counts; its index becomes the end of the walk below.
    for (int i = 0; i < files.size(); ++i)
        if (isPresetFile (juce::File (files[i])))
        {
            actions.push_back ({ DropAction::preset, juce::File (files[i]) });
            end = i;
            break;
        }

    int row = juce::jmax (target, 0);
    for (int i = 0; i < end; ++i)
    {
        const juce::File file (files[i]);
        // On the guide strip the first file becomes the guide whatever its type, and target is
        // then reset, so dropping a.wav and b.wav there gives guide a.wav and b.wav on row 0.
        if (PlivenProcessor::isMidiFile (file) || target == -1)
        {
            actions.push_back ({ DropAction::guide, file });
            target = 0;
        }
        else if (PlivenProcessor::isAudioFile (file) && row < 4)
        {
            actions.push_back ({ DropAction::layer, file, row });
            ++row;
        }
    }
    return actions;
}
