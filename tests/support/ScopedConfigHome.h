#pragma once

#include <juce_core/juce_core.h>

namespace pliventest
{
/** Points XDG_CONFIG_HOME (where presets, the default preset and favourites live) at a fresh
    temporary folder for the object's life, then restores the old value and deletes the folder. */
class ScopedConfigHome
{
public:
    ScopedConfigHome();
    ~ScopedConfigHome();

    const juce::File& folder() const { return dir; }

private:
    juce::File dir;
    juce::String previous;
    bool hadPrevious = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedConfigHome)
};
} // namespace pliventest
