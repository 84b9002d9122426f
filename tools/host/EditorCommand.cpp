#include "Commands.h"
#include "PluginSession.h"
#include "XCapture.h"

#include <iostream>

namespace plivenhost
{
namespace
{
/** Shows the plug-in's editor in a top-level window of its own at the screen's top-left corner. */
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            throw HostError ("the plug-in has no editor");
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~EditorWindow()
    {
        // The plug-in's view goes first, while the window it sits in still exists.
        editor.reset();
        pumpMessages (50);
    }

    juce::AudioProcessorEditor& get() { return *editor; }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** A point given as "x,y" in window pixels at 1x, on the screen of a window at the top-left corner. */
juce::Point<int> screenPoint (const juce::String& text, float scale)
{
    return { juce::roundToInt ((float) text.upToFirstOccurrenceOf (",", false, false).getIntValue() * scale),
             juce::roundToInt ((float) text.fromFirstOccurrenceOf (",", false, false).getIntValue() * scale) };
}

juce::Image grab (juce::Rectangle<int> area)
{
    const auto pixels = plivenx::captureScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (pixels.size() != (size_t) area.getWidth() * (size_t) area.getHeight())
        throw HostError ("cannot read the screen: run under an X server (xvfb-run -a)");

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));
    return image;
}
} // namespace

int runEditor (const CommandLine& args)
{
    args.allowOnly ({ "--state-in", "--program", "--set", "--set-text", "--page", "--png", "--scale", "--wait", "--click", "--hover",
                    "--screen" });
    if (! args.has ("--png"))
        throw HostError ("editor needs --png out.png");

    PluginSession session (juce::File (args.bundle), 48000.0, 512);
    session.prepare (48000.0, 512);
    session.applySetup (args);
    if (args.has ("--page"))
    {
        const juce::StringArray pages { "layers", "roll", "fill", "settings" };
        const int index = pages.indexOf (args.text ("--page"));
        if (index < 0)
            throw HostError ("--page is one of layers, roll, fill, settings");
        if (auto* mode = session.findParameter ("mode"); mode != nullptr && index < 3)
            mode->setValueNotifyingHost ((float) index / 2.0f);
    }

    EditorWindow window (session.plugin());
    const auto scale = (float) args.number ("--scale", 1.0);
    if (scale != 1.0f)
        window.get().setScaleFactor (scale);
    pumpMessages (args.integer ("--wait", 600));

    // The settings overlay has no parameter: it opens as a user opens it, with a click on SETTINGS.
    juce::StringArray clicks;
    if (args.text ("--page") == "settings")
        clicks.add ("981,25");
    clicks.addArray (args.all ("--click"));
    for (const auto& point : clicks)
    {
        const auto at = screenPoint (point, scale);
        plivenx::clickScreen (at.x, at.y);
        pumpMessages (300);
    }

    // A tooltip shows once the mouse has rested over its control.
    if (args.has ("--hover"))
    {
        const auto at = screenPoint (args.text ("--hover"), scale);
        plivenx::moveMouse (at.x, at.y);
        pumpMessages (1500);
    }

    // The window stands at the screen's top-left corner; menus and tooltips may reach beyond it.
    const auto image = args.has ("--screen") ? grab (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea)
                                             : grab ({ juce::roundToInt (1120 * scale), juce::roundToInt (720 * scale) });
    const auto out = args.file ("--png");
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        throw HostError (("cannot write " + out.getFullPathName()).toStdString());
    printValue ("png", out.getFullPathName());
    printValue ("size", juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()));
    return 0;
}
} // namespace plivenhost
