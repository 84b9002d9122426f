#include "PlivenProcessor.h"

// The creation entry JUCE's VST3 client calls; the two modules differ only in the flag.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlivenProcessor (1, PLIVEN_INSTRUMENT_BUILD);
}
