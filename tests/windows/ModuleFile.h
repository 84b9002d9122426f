#pragma once

#include <juce_core/juce_core.h>

/** What a module's DLL says about itself to Windows, read from the file as Explorer and a crash
    reporter read it: its version resource, and whether it still carries symbols. */
namespace modulefile
{
struct VersionDetails
{
    juce::String company, product, description, fileVersion, productVersion, copyright;
    /** The numeric versions of the fixed part ("1.0.1.0"), which Explorer shows as well. */
    juce::String fixedFileVersion, fixedProductVersion;
};

/** The version resource's English strings and numbers; all empty when the file has none. */
VersionDetails readVersionDetails (const juce::File& module);

/** Why the PE file is not stripped (a symbol table, debug sections, named ones listed), or
    nothing when it carries neither. */
juce::String whatIsNotStripped (const juce::File& module);
} // namespace modulefile
