#pragma once

#include "CommandLine.h"

namespace plivenhost
{
int runInfo (const CommandLine& args);
int runLayouts (const CommandLine& args);
int runRender (const CommandLine& args);
int runState (const CommandLine& args);
int runEditor (const CommandLine& args);
int runAnalyse (const CommandLine& args);
int runModules (const CommandLine& args);

/** Prints one "key: value" line on stdout; line breaks in the value become spaces. */
void printValue (const juce::String& key, const juce::String& value);
} // namespace plivenhost
