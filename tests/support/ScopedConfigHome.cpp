#include "ScopedConfigHome.h"

#include <cstdlib>

namespace pliventest
{
ScopedConfigHome::ScopedConfigHome()
{
    if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
    {
        previous = old;
        hadPrevious = true;
    }
    // Unique per object: ctest runs test cases of one executable in parallel processes.
    dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
              .getChildFile ("pliven-config-" + juce::Uuid().toString());
    dir.createDirectory();
    setenv ("XDG_CONFIG_HOME", dir.getFullPathName().toRawUTF8(), 1);
}

ScopedConfigHome::~ScopedConfigHome()
{
    if (hadPrevious)
        setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");
    dir.deleteRecursively();
}
} // namespace pliventest
