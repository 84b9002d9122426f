// pliven-host: loads a built VST3 bundle through JUCE's VST3 hosting, as a DAW does, and reports
// what the host sees or renders audio through it; its analyse command runs the plug-in's own
// analysis code on an audio file.

#include "Commands.h"
#include "XAtoms.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// The help text for every command, printed to stdout when help is asked for and to stderr after a
// usage error.
const char* usage =
    "usage: pliven-host <command> <bundle.vst3> [options]\n"
    "  info     identity, factory classes, buses, parameters, programs, latency, tail, MIDI\n"
    "           [--rate r] [--block n] [--layout mono|stereo] [--state-in f] [--program n]\n"
    "           [--set id=normalised] [--set-text id=text] [--no-factory]\n"
    "  layouts  which bus layouts the plug-in accepts\n"
    "  render   --in in.wav | --length seconds, --out out.wav (32-bit float)\n"
    "           [--midi f.mid] [--tempo bpm] [--playing] [--set id=normalised] [--set-text id=text]\n"
    "           [--program n] [--state-in f] [--state-out f] [--block n | --random-blocks seed\n"
    "           [--max-block n]] [--rate r] [--layout mono|stereo] [--sidechain f.wav] [--pad samples]\n"
    "           [--no-pump] [--loop-beats n: the transport jumps back to 0 every n beats]\n"
    "           [--wait ms: the plug-in's message thread runs this long before the render]\n"
    "           [--instances n: n instances in turn, each created, set up, rendered and destroyed;\n"
    "           the last one's output and state are written]\n"
    "  state    --out f [--state-in f] [--program n] [--set id=normalised] [--set-text id=text] [--rate r]\n"
    "  editor   --png out.png: opens the plug-in's editor on the X display, lets it tick and writes\n"
    "           what is on screen (1120 x 720) [--state-in f] [--program n] [--set id=normalised]\n"
    "           [--page layers|roll|fill|settings] [--click x,y]... [--hover x,y] [--scale 2] [--wait ms]\n"
    "           [--screen: the whole screen, with the menus and tooltips that reach beyond the window];\n"
    "           clicks and the hover point are in window pixels at 1x; run it under xvfb-run -a\n"
    "           (--scale 2 needs a larger screen: xvfb-run -a -s \"-screen 0 2400x1600x24\")\n"
    "  drop     --file f [--slot 1..4] [--rate r] [--tempo bpm] [--timeout seconds]: drops the file on a\n"
    "           layer as the editor does, keeps the message thread running and prints as JSON when the\n"
    "           sample was applied (appliedMs, since the drop) and when each copy of its pitch-shift bank\n"
    "           arrived (bankMs, nearest transposition first, -1 for one that never came; bankSemitones\n"
    "           names them), and the layer's warp and play after the apply and after the bank. The\n"
    "           plug-in's processor code is linked in: the bundle chooses the effect or the instrument\n"
    "  modules  <bundle.vst3>... --out-dir d: loads the bundles in one process, in turn (or all alive\n"
    "           at once with --together), each instance rendering its start state and then program 0\n"
    "           into d/<n>-start.wav and d/<n>-program0.wav; --reload unloads the modules once every\n"
    "           instance is gone and does it all again [--in in.wav | --length s] [--midi f.mid]\n"
    "           [--rate r] [--block n]\n"
    "usage: pliven-host analyse <audio file> [--rate r] [--sense s] [--tempo bpm]\n"
    "  prints as JSON what the plug-in's own code makes of the file: the guide's hits (start, strength,\n"
    "  band) as the effect hears it on its track, and the sample analysis a drop onto a layer computes\n"
    "  (class with its oneShot, beatLoop and tonal flags, bars, tempo, root, key, onsets, slices) when the\n"
    "  song plays at --tempo (120 by default, the plug-in's tempo before a host shows it one)\n"
    "Parameters are named by their string ID (\"l1level\"), their VST3 number or their name.\n"
    "--state-in takes a state this host saved or the plug-in's own state bytes (a .pliven preset).\n";
} // namespace

// Exit codes are 0 for help or a command that returns 0, and 2 for a missing command, a missing
// path or an unknown command. Any std::exception gives 1, with its message on stderr.
int main (int argc, char** argv)
{
    try
    {
        // Parses the command, the path and the options; each command then names the options it
        // accepts through allowOnly.
        const plivenhost::CommandLine args (argc, argv);
        // --help is honoured together with any command, because it is checked before a command or
        // a path is required.
        if (args.command == "help" || args.has ("--help"))
        {
            std::cout << usage;
            return 0;
        }
        if (args.command.isEmpty())
        {
            std::cerr << usage;
            return 2;
        }
        // The second argument is a bundle for most commands and the audio file for analyse, which
        // is why the message names one or the other.
        if (args.bundle.isEmpty())
        {
            std::cerr << "pliven-host: error: " << args.command << " needs a " << (args.command == "analyse" ? "file" : "bundle")
                      << " path\n" << usage;
            return 2;
        }

        // Only the editor command names the window-manager atoms, and it does so before JUCE's GUI
        // is initialised.
        if (args.command == "editor")
            plivenx::nameWindowManagerAtoms();
        // JUCE's GUI and message system stay up for the whole command and shut down when this
        // scope ends, after the command's own objects are gone.
        juce::ScopedJuceInitialiser_GUI gui;
        // Stays 2 when the command matches none of the names below.
        int result = 2;
        if (args.command == "info")
            result = plivenhost::runInfo (args);
        else if (args.command == "layouts")
            result = plivenhost::runLayouts (args);
        else if (args.command == "render")
            result = plivenhost::runRender (args);
        else if (args.command == "state")
            result = plivenhost::runState (args);
        else if (args.command == "editor")
            result = plivenhost::runEditor (args);
        else if (args.command == "analyse")
            result = plivenhost::runAnalyse (args);
        else if (args.command == "drop")
            result = plivenhost::runDrop (args);
        else if (args.command == "modules")
            result = plivenhost::runModules (args);
        else
            std::cerr << "pliven-host: error: unknown command " << args.command << "\n" << usage;
        // Flushes the printed lines before JUCE shuts down at the end of this scope.
        std::cout.flush();
        return result;
    }
    catch (const std::exception& e)
    {
        // Errors from argument parsing and from every command end up here, each printed as one
        // line after the "pliven-host: error:" prefix.
        std::cerr << "pliven-host: error: " << e.what() << "\n";
        return 1;
    }
}
