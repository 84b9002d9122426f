#pragma once

#include <cstdint>
#include <vector>

namespace pliven
{
/** One row of the rhythm library. The texts are constants of the program, never copied or freed. */
struct BuiltinRhythm
{
    const char* name;     // shown in the rhythm menu and the status line
    const char* category; // the menu section the row is listed under
    int32_t stepsPerBar;  // the grid the text is written in: 16 (sixteenths) or 12 (eighth triplets)
    const char* pattern;  // pattern text (see parsePattern), one character per step
};

/** The 40 library rows, grouped by category in menu order. Built on the first call with
    thread-safe one-time initialisation and never changed afterwards, so any thread may read it. */
const std::vector<BuiltinRhythm>& builtinRhythms();
} // namespace pliven
