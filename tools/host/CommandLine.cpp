/*
 * Splits argv into a command, bundle paths and a map from each option name to its values in the
 * order given. The accessors read that map: text takes the last value, all takes every value, and
 * number and integer check the text before parsing it. Each command calls allowOnly to reject any
 * name it does not take.
 */
#include "CommandLine.h"

namespace plivenhost
{
namespace
{
// Options that take no value.
const juce::StringArray flags { "--playing", "--no-pump", "--no-factory", "--screen", "--help", "--together", "--reload" };
} // namespace

CommandLine::CommandLine (int argc, char** argv)
{
    std::vector<juce::String> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back (juce::String::fromUTF8 (argv[i]));

    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        if (word.startsWith ("--"))
        {
            if (flags.contains (word))
            {
                // A flag stores "1" so that has() sees it.
                options[word].add ("1");
                continue;
            }
            // The next word is taken as the value even if it starts with "--", so "--rate --tempo"
            // sets the rate to "--tempo".
            if (i + 1 >= words.size())
                throw HostError (("option " + word + " needs a value").toStdString());
            options[word].add (words[++i]);
        }
        else if (command.isEmpty())
            command = word;
        else
            bundles.add (word);
    }
    // With no bundle given, this is an empty string.
    bundle = bundles[0];
    if (bundles.size() > 1 && command != "modules")
        throw HostError (("unexpected argument: " + bundles[1]).toStdString());
}

bool CommandLine::has (const juce::String& name) const
{
    return options.find (name) != options.end();
}

juce::String CommandLine::text (const juce::String& name, const juce::String& fallback) const
{
    const auto found = options.find (name);
    // The last value wins: "--rate 1 --rate 2" gives "2".
    return found != options.end() ? found->second[found->second.size() - 1] : fallback;
}

juce::StringArray CommandLine::all (const juce::String& name) const
{
    const auto found = options.find (name);
    return found != options.end() ? found->second : juce::StringArray();
}

double CommandLine::number (const juce::String& name, double fallback) const
{
    if (! has (name))
        return fallback;
    const auto t = text (name).trim();
    // Only digits, signs, points and exponent letters pass, so "48k" is refused.
    if (! t.containsOnly ("0123456789.-+eE") || t.isEmpty())
        throw HostError (("option " + name + " needs a number, not \"" + t + "\"").toStdString());
    return t.getDoubleValue();
}

int CommandLine::integer (const juce::String& name, int fallback) const
{
    if (! has (name))
        return fallback;
    const auto t = text (name).trim();
    // Only an optional leading minus followed by digits passes, so "+5" and "4.0" are refused.
    if (t.isEmpty() || ! t.substring (t.startsWithChar ('-') ? 1 : 0).containsOnly ("0123456789"))
        throw HostError (("option " + name + " needs a whole number, not \"" + t + "\"").toStdString());
    return t.getIntValue();
}

juce::File CommandLine::file (const juce::String& name) const
{
    const auto t = text (name);
    if (t.isEmpty())
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile (t);
}

void CommandLine::allowOnly (const juce::StringArray& names) const
{
    // The map runs in name order, so the alphabetically first unknown option is the one reported.
    for (const auto& [name, values] : options)
        if (! names.contains (name))
            throw HostError (("the command " + command + " has no option " + name).toStdString());
}
} // namespace plivenhost
