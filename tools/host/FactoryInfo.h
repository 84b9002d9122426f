#pragma once

#include <juce_core/juce_core.h>

namespace plivenhost
{
/** What a VST3 module's factory says about itself and its classes, read straight from the
    module's GetPluginFactory without creating anything. */
struct FactoryClass
{
    juce::String cid;           // 32 hex digits, the four ID words most significant byte first
    juce::String category;
    juce::String name;
    int cardinality = 0;
    bool hasInfo2 = false;
    juce::uint32 classFlags = 0;
    juce::String subCategories, vendor, version, sdkVersion;
};

struct FactoryInfo
{
    juce::String vendor, url, email;
    int flags = 0;
    juce::Array<FactoryClass> classes;
};

/** The module binary inside a bundle folder (or the path itself when it is a file). */
juce::File findModuleBinary (const juce::File& bundle);

/** Loads the module, reads its factory, and lets the module go again; throws HostError on failure. */
FactoryInfo readFactoryInfo (const juce::File& bundle);

/** The four ASCII characters of one 32-bit ID word, most significant byte first. */
juce::String fourCharCode (juce::uint32 word);
} // namespace plivenhost
