#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace plivenhost
{
/** Thrown for anything the user got wrong or the plug-in refused; main prints it and exits 1. */
struct HostError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The command line: a command, a bundle path (the modules command takes several), and options
    given as "--name value" or "--flag". An option may repeat (--set a=1 --set b=2). */
class CommandLine
{
public:
    CommandLine (int argc, char** argv);

    juce::String command;
    juce::String bundle;
    juce::StringArray bundles;

    bool has (const juce::String& name) const;
    juce::String text (const juce::String& name, const juce::String& fallback = {}) const;
    juce::StringArray all (const juce::String& name) const;
    double number (const juce::String& name, double fallback) const;
    int integer (const juce::String& name, int fallback) const;
    juce::File file (const juce::String& name) const;

    /** Fails on an option this command does not know. */
    void allowOnly (const juce::StringArray& names) const;

private:
    std::map<juce::String, juce::StringArray> options;
};
} // namespace plivenhost
