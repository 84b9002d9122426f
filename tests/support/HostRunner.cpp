/*
 * Starts a host executable as a child process and collects everything it prints on stdout and
 * stderr until it exits or the deadline passes. It then parses that text into the result's key
 * map. Lookups read only that map, so a missing key gives an empty string, or 0 through integer.
 */
#include "HostRunner.h"

namespace pliventest
{
std::string HostResult::operator[] (const std::string& key) const
{
    const auto found = values.find (key);
    return found != values.end() ? found->second : std::string();
}

int HostResult::integer (const std::string& key) const
{
    return juce::String ((*this)[key]).getIntValue();
}

HostResult runHost (const juce::String& hostTool, const juce::StringArray& arguments, int timeoutMs)
{
    juce::StringArray command { hostTool };
    command.addArray (arguments);

    HostResult result;
    juce::ChildProcess process;
    // A failed start, and below a timeout, both return with exitCode still -1, so a caller's check
    // for 0 fails with the reason in output.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.output = "cannot start " + hostTool;
        return result;
    }

    juce::MemoryOutputStream collected;
    // The deadline counts from the start of reading, and it is only checked in rounds where no
    // output arrived.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    char chunk[65536];
    for (;;)
    {
        const int got = process.readProcessOutput (chunk, (int) sizeof (chunk));
        if (got > 0)
            collected.write (chunk, (size_t) got);
        else if (! process.isRunning())
            break;
        else if (juce::Time::getMillisecondCounter() > deadline)
        {
            process.kill();
            result.output = collected.toString() + "\n(timed out)";
            return result;
        }
    }
    result.exitCode = (int) process.getExitCode();
    result.output = collected.toString();

    juce::StringArray lines;
    lines.addLines (result.output);
    for (const auto& line : lines)
    {
        // Splitting at the first ": " keeps any later ": " in the value. A repeated key keeps its
        // last line's value, and a bare "key:" line stores an empty value so has() still finds it.
        const int colon = line.indexOf (": ");
        if (colon > 0)
            result.values[line.substring (0, colon).toStdString()] = line.substring (colon + 2).toStdString();
        else if (line.endsWithChar (':'))
            result.values[line.dropLastCharacters (1).toStdString()] = {};
    }
    return result;
}
} // namespace pliventest
