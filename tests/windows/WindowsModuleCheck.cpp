// Loads both modules as a Windows host would, through their factories, and checks what every
// Windows user meets first: the identity, the reported latency, that INIT passes the track through
// untouched, delayed by exactly that latency, that a program chosen by the host applies while the
// host runs its message loop, and each module's editor in a real window, written as PNG pictures;
// and what Explorer shows of each module's file: its version details, and no symbols left in it.

#include "FactoryInfo.h"
#include "ModuleFile.h"
#include "Palette.h"
#include "PluginSession.h"
#include "WindowsScreen.h"

#include <cstdio>
#include <tuple>

namespace
{
int passed = 0, failed = 0;

void check (bool ok, const juce::String& what)
{
    std::printf ("%s: %s\n", ok ? "ok" : "FAILED", what.toRawUTF8());
    ++(ok ? passed : failed);
}

constexpr int effectLatency = 3840; // 0.08 s at 48 kHz

/** Renders the input through the plug-in in blocks of the given size. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize)
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (2, total);
    plugin.reset();
    juce::AudioBuffer<float> block (juce::jmax (4, plugin.getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin (blockSize, total - start);
        block.clear();
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, n);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
        plugin.processBlock (view, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, view, c, 0, n);
    }
    return output;
}

/** The first output sample that differs from the input delayed by the latency, or -1 when none does. */
int firstDifference (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const float expected = i < latency ? 0.0f : input.getSample (c, i - latency);
            if (output.getSample (c, i) != expected)
                return i;
        }
    return -1;
}

/** The largest difference between the output and the input delayed by the latency. */
float largestAddition (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency)
{
    float largest = 0.0f;
    for (int i = latency; i < input.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (output.getSample (0, i) - input.getSample (0, i - latency)));
    return largest;
}

juce::AudioBuffer<float> noise()
{
    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, random.nextFloat() * 1.2f - 0.6f);
    return input;
}

/** A hit every quarter second over silence: something for a layer to answer. */
juce::AudioBuffer<float> hits()
{
    juce::AudioBuffer<float> input (2, 48000);
    input.clear();
    for (int start = 0; start < input.getNumSamples(); start += 12000)
        for (int i = 0; i < 2000; ++i)
            for (int c = 0; c < 2; ++c)
                input.setSample (c, start + i, 0.6f * std::exp (-(float) i / 300.0f) * std::sin ((float) i * 0.05f));
    return input;
}

/** The module's version resource names it as the host lists it, with the company and the
    project's version, and the module carries no symbols or debug sections. */
void checkModuleFile (const juce::File& bundle, const juce::String& listedName)
{
    const auto module = plivenhost::findModuleBinary (bundle);
    const auto details = modulefile::readVersionDetails (module);
    const juce::String version (PLIVEN_VERSION), fixedVersion = version + ".0";
    check (details.company == "Orlenby Audio" && details.product == listedName && details.description == listedName
               && details.fileVersion == version && details.productVersion == version
               && details.fixedFileVersion == fixedVersion && details.fixedProductVersion == fixedVersion
               && details.copyright.contains ("Orlenby Audio"),
           module.getFileName() + " version resource: company \"" + details.company + "\", product \"" + details.product
               + "\", description \"" + details.description + "\", file version " + details.fileVersion + " ("
               + details.fixedFileVersion + "), product version " + details.productVersion + " ("
               + details.fixedProductVersion + "), \"" + details.copyright + "\"");

    const auto leftOver = modulefile::whatIsNotStripped (module);
    check (leftOver.isEmpty(), module.getFileName() + " is stripped, "
                                   + juce::File::descriptionOfSizeInBytes (module.getSize())
                                   + (leftOver.isEmpty() ? juce::String() : " (FAILED: it holds " + leftOver + ")"));
}

/** Opens a session of the plug-in's first format, which starts from INIT, handed over as a
    host hands over the component's state. */
void openInitSession (juce::AudioPluginInstance& plugin)
{
    juce::MemoryOutputStream state;
    juce::ValueTree ("PLIVEN_STATE", { { "version", 1 } }).writeToStream (state);
    juce::XmlElement wrapped ("VST3PluginState");
    wrapped.createNewChildElement ("IComponent")->addTextElement (state.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (wrapped, hostBlock);
    plugin.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
    plivenhost::pumpMessages (200);
}

void checkEffect (const juce::File& bundle)
{
    const auto factory = plivenhost::readFactoryInfo (bundle);
    check (factory.vendor == "Orlenby Audio", "factory vendor is \"" + factory.vendor + "\"");
    bool named = false;
    for (const auto& c : factory.classes)
        named = named || (c.category == "Audio Module Class" && c.name == "Orlenby PLIVEN");
    check (named, "the audio module class is \"Orlenby PLIVEN\"");

    // Prepared once for the largest block, then fed blocks of every size, as a DAW does.
    constexpr int largestBlock = 4096;
    plivenhost::PluginSession session (plivenhost::findModuleBinary (bundle), 48000.0, largestBlock);
    auto& plugin = session.plugin();
    session.prepare (48000.0, largestBlock);
    openInitSession (plugin);
    check (plugin.getLatencySamples() == effectLatency,
           "latency at 48 kHz is " + juce::String (plugin.getLatencySamples()) + " samples");

    const auto input = noise();
    for (int blockSize : { 1, 7, 64, 512, largestBlock })
    {
        const int at = firstDifference (input, render (plugin, input, blockSize), effectLatency);
        check (at < 0, "INIT passes the input through bit-exact, 3840 samples late, in blocks of " + juce::String (blockSize)
                           + (at < 0 ? juce::String() : " (first difference at sample " + juce::String (at) + ")"));
    }
}

/** Runs the host's message loop until the test holds, at most for the given time; the test keeps
    what it saw last. The machine may be busy: what the loop must bring about is waited for, not
    timed. */
template <typename Test>
void pumpUntil (Test&& holds, int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
        plivenhost::pumpMessages (100);
    while (! holds() && juce::Time::getMillisecondCounterHiRes() < deadline);
}

constexpr int patience = 10000; // ms: far beyond a service tick or a repaint, even on a busy machine

/** A host's program choice reaches the plug-in as its program parameter, and the plug-in applies
    it on its next service tick, which a Windows host's message loop runs. */
void checkHostProgramChange (const juce::File& bundle)
{
    plivenhost::PluginSession session (plivenhost::findModuleBinary (bundle), 48000.0, 512);
    auto& plugin = session.plugin();
    session.prepare (48000.0, 512);

    // A new instance starts from program 1, whose layer answers every hit; program 0 is INIT.
    // The choice waits for the plug-in's service tick, which only the host's message loop runs:
    // audio rendered before the loop has run still hears program 1.
    const auto guide = hits();
    plugin.setCurrentProgram (0);
    const float beforeLoop = largestAddition (guide, render (plugin, guide, 512), effectLatency);
    const auto input = noise();
    int at = -1;
    pumpUntil ([&] { return (at = firstDifference (input, render (plugin, input, 512), effectLatency)) < 0; }, patience);
    plugin.setCurrentProgram (1);
    float added = 0.0f;
    pumpUntil ([&] { return (added = largestAddition (guide, render (plugin, guide, 512), effectLatency)) > 0.01f; },
               patience);
    check (beforeLoop > 0.01f && at < 0 && added > 0.01f,
           "a host's program change applies in its message loop: program 0 "
               + juce::String (beforeLoop > 0.01f ? "waits for the loop, then " : "(FAILED: applied before the loop ran) ")
               + "passes the track through bit-exact"
               + (at < 0 ? juce::String() : " (FAILED: first difference at sample " + juce::String (at) + ")")
               + ", program 1 makes a layer sound (adds up to " + juce::String (added, 3) + ")");
}

/** What keeps a screen picture from being the whole editor, or nothing when it is: the editor's
    corners (its header above, its window's background below), its background in every column
    and every row (a part left black, or cut off at the screen's edge, has none), and its title
    inked. */
juce::String whatIsNotTheEditor (const juce::Image& image)
{
    if (image.getWidth() != 1120 || image.getHeight() != 720)
        return "the picture is " + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight());
    const auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) < 4 && std::abs (a.getGreen() - b.getGreen()) < 4
               && std::abs (a.getBlue() - b.getBlue()) < 4;
    };
    const auto background = [&] (int x, int y) {
        const auto c = image.getPixelAt (x, y);
        return near (c, palette::bg) || near (c, palette::panel);
    };
    const int right = image.getWidth() - 1, bottom = image.getHeight() - 1;
    for (const auto& [x, y, colour] : { std::tuple { 0, 0, palette::panel }, { right, 0, palette::panel },
                                        { 0, bottom, palette::bg }, { right, bottom, palette::bg } })
        if (! near (image.getPixelAt (x, y), colour))
            return "corner " + juce::String (x) + "," + juce::String (y) + " is #" + image.getPixelAt (x, y).toDisplayString (false);
    const auto holdsBackground = [&] (int line, bool isColumn) {
        for (int i = 0; i <= (isColumn ? bottom : right); ++i)
            if (isColumn ? background (line, i) : background (i, line))
                return true;
        return false;
    };
    for (int x = 0; x <= right; ++x)
        if (! holdsBackground (x, true))
            return "column " + juce::String (x) + " holds none of the editor's background";
    for (int y = 0; y <= bottom; ++y)
        if (! holdsBackground (y, false))
            return "row " + juce::String (y) + " holds none of the editor's background";
    bool titleInked = false;
    for (int y = 11; y < 29; ++y)
        for (int x = 122; x < 212; ++x)
            titleInked = titleInked || image.getPixelAt (x, y).getBrightness() > 0.6f;
    return titleInked ? juce::String() : juce::String ("the title is not drawn");
}

/** The module's editor opened through its VST3 view in a top-level window at the screen's
    top-left corner, as a host opens it, and closed again before the session ends. */
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
    }

    ~EditorWindow()
    {
        editor.reset();
        plivenhost::pumpMessages (100);
    }

    juce::AudioProcessorEditor* get() const { return editor.get(); }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Opens the module's editor and shows each page in turn while it stays open (the page is a
    parameter; the settings overlay opens with a click on SETTINGS), lets it tick, and writes what
    the screen shows as "<name>-<page>.png" into the folder. The window must stand whole on the
    desktop and each picture must be the whole editor, showing something of its own page. */
void checkEditor (const juce::File& bundle, const juce::String& name, const juce::StringArray& pages,
                  const juce::File& folder)
{
    plivenhost::PluginSession session (plivenhost::findModuleBinary (bundle), 48000.0, 512);
    session.prepare (48000.0, 512);
    EditorWindow window (session.plugin());
    if (window.get() == nullptr)
    {
        check (false, name + " editor: the module gave no editor");
        return;
    }
    const auto size = juce::String (window.get()->getWidth()) + " x " + juce::String (window.get()->getHeight());
    plivenhost::pumpMessages (600);

    juce::StringArray problems;
    if (size != "1120 x 720")
        problems.add ("the view asked for " + size);
    const auto* peer = window.get()->getPeer();
    const auto area = windowsscreen::windowArea (peer != nullptr ? peer->getNativeHandle() : nullptr);
    const auto desktop = windowsscreen::desktopArea();
    if (area != juce::Rectangle<int> (0, 0, 1120, 720) || ! desktop.contains (area))
        problems.add ("the window stands at " + area.toString() + " on a desktop of " + desktop.toString());

    juce::StringArray written;
    juce::Image previous;
    for (const auto& page : pages)
    {
        if (page == "settings")
            windowsscreen::click ({ 981, 25 });
        else if (auto* mode = session.findParameter ("mode"))
            mode->setValueNotifyingHost ((float) juce::jmax (0, juce::StringArray { "layers", "roll", "fill" }.indexOf (page)) / 2.0f);
        juce::Image image;
        juce::String problem;
        pumpUntil (
            [&] {
                image = windowsscreen::capture ({ 1120, 720 });
                problem = whatIsNotTheEditor (image);
                // Each page shows something of its own: the window repainted while it stayed open.
                if (problem.isEmpty() && previous.isValid() && image.getPixelAt (300, 300) == previous.getPixelAt (300, 300))
                    problem = "it still shows the page before";
                return problem.isEmpty();
            },
            patience);
        if (problem.isNotEmpty())
            problems.add (page + ": " + problem);
        previous = image;

        const auto file = folder.getChildFile (name + "-" + page + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (stream.openedOk() && png.writeImageToStream (image, stream))
            written.add (file.getFileName());
        else
            problems.add ("cannot write " + file.getFullPathName());
    }
    check (problems.isEmpty(), name + " editor through its VST3 view, " + size + ": " + written.joinIntoString (", ")
                                   + (problems.isEmpty() ? juce::String() : " (FAILED: " + problems.joinIntoString ("; ") + ")"));
}

/** How many columns a heading's ink spans in the area: from the first to the last column holding a
    pixel of bright text (the palette's text colour, not its dimmer labels). */
int inkedWidth (const juce::Image& image, juce::Rectangle<int> area)
{
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 191)
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

/** The headings in the Michroma face on the effect's LAYERS page are as wide as in the Linux
    editor's picture of the same page, within 3 %: the face is drawn at one size on both. */
void checkHeadingWidths (const juce::File& windowsPicture, const juce::File& linuxPicture)
{
    const auto windowsImage = juce::ImageFileFormat::loadFrom (windowsPicture);
    const auto linuxImage = juce::ImageFileFormat::loadFrom (linuxPicture);
    if (! windowsImage.isValid() || ! linuxImage.isValid())
    {
        check (false, "heading widths: cannot read " + (windowsImage.isValid() ? linuxPicture : windowsPicture).getFullPathName());
        return;
    }
    struct Heading
    {
        const char* text;
        juce::Rectangle<int> area;
    };
    for (const auto& heading : { Heading { "PLIVEN", { 122, 11, 90, 18 } }, Heading { "GUIDE", { 20, 100, 50, 16 } },
                                 Heading { "LAYER 1", { 20, 503, 80, 16 } } })
    {
        const int onWindows = inkedWidth (windowsImage, heading.area), onLinux = inkedWidth (linuxImage, heading.area);
        check (onLinux > 0 && std::abs (onWindows - onLinux) <= 0.03 * onLinux,
               juce::String ("the heading \"") + heading.text + "\" is " + juce::String (onWindows)
                   + " px wide, on Linux " + juce::String (onLinux) + " px (within 3 %)");
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::printf ("usage: pliven-windows-check <Orlenby Pliven.vst3> <Orlenby Pliven Instrument.vst3> <folder for PNGs> "
                     "<the Linux editor's picture of the effect's LAYERS page>\n");
        return 2;
    }
    // Each line is out the moment it is known, even when the program dies after it.
    std::setvbuf (stdout, nullptr, _IONBF, 0);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::File effect (juce::String::fromUTF8 (argv[1])), instrument (juce::String::fromUTF8 (argv[2])),
        pictures (juce::String::fromUTF8 (argv[3])), linuxLayersPicture (juce::String::fromUTF8 (argv[4]));
    pictures.createDirectory();

    try
    {
        checkModuleFile (effect, "Orlenby PLIVEN");
        checkModuleFile (instrument, "Orlenby PLIVEN Instrument");
        checkEffect (effect);
        checkHostProgramChange (effect);
        checkEditor (effect, "effect", { "layers", "roll", "fill", "settings" }, pictures);
        checkEditor (instrument, "instrument", { "layers" }, pictures);
        checkHeadingWidths (pictures.getChildFile ("effect-layers.png"), linuxLayersPicture);
    }
    catch (const std::exception& e)
    {
        check (false, juce::String ("the modules could not be hosted: ") + e.what());
    }

    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
