#include "PlivenEditor.h"

// The processor opens its window through this one definition, which lives with the editor so the
// processor's own sources never depend on the editor.
juce::AudioProcessorEditor* PlivenProcessor::createEditor()
{
    return new PlivenEditor (*this);
}
