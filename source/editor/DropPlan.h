#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What one file of a drop on the editor becomes. */
struct DropAction
{
    enum Kind { preset, guide, layer };

    Kind kind;
    juce::File file;
    int slot = -1; // the layer row of a layer action
};

/** The actions of a drop at target (-1 the guide strip, 0..3 a layer row), in the order they run.
    A ".pliven" file is applied first and ends the walk, so the files before it load on top of the
    preset instead of being discarded by its restore; files after it are ignored. The first file
    on the guide strip (and every MIDI file) becomes the guide; audio files fill the target row and
    the rows below it, one each, up to row 3; anything else is skipped. */
std::vector<DropAction> planDrop (const juce::StringArray& files, int target);

bool isPresetFile (const juce::File& file);
