#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace pliventest
{
/** The result of one pliven-host run: its exit code, everything it printed, and its
    "key: value" lines as a map. */
struct HostResult
{
    int exitCode = -1;
    juce::String output;
    std::map<std::string, std::string> values;

    /** The value of a key; an empty string when it is missing. */
    std::string operator[] (const std::string& key) const;
    bool has (const std::string& key) const { return values.count (key) != 0; }
    int integer (const std::string& key) const;
};

/** Runs the given pliven-host executable with the arguments and waits up to the timeout. */
HostResult runHost (const juce::String& hostTool, const juce::StringArray& arguments, int timeoutMs = 120000);
} // namespace pliventest
