// Text drawn over the editor's lines stays legible: no beat line, grid line or value marker runs
// through the guide strip's hint, the track view's "press play" hint or the OUT bar's value.

#include "EditorTestKit.h"
#include "Palette.h"
#include "PlivenEditor.h"

namespace textoverlinestest
{

using namespace editortest;

namespace
{
/** The smallest rectangle holding every pixel of the area near the text's colour, or an empty one. */
juce::Rectangle<int> inkOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour text)
{
    juce::Rectangle<int> ink;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), text, 40))
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}

/** The columns of the text's box (its ink, 2 pixels wider on each side and 4 taller above and
    below) where a line is drawn: four or more pixels of one column in a line's own colour (glyph
    edges match one now and then, a line crossing the box matches in every row the glyphs leave
    free). */
juce::Array<int> columnsCrossedByLines (const juce::Image& image, juce::Rectangle<int> ink)
{
    const juce::Colour lines[] { palette::line, palette::line.brighter (0.25f), palette::line.brighter (0.3f), palette::accent };
    const auto box = ink.expanded (2, 4);
    juce::Array<int> crossed;
    for (int x = box.getX(); x < box.getRight(); ++x)
    {
        int linePixels = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (const auto& line : lines)
                if (near (image.getPixelAt (x, y), line, 2))
                {
                    ++linePixels;
                    break;
                }
        if (linePixels >= 4)
            crossed.add (x);
    }
    return crossed;
}
} // namespace

TEST_F (EditorTest, NoLineRunsThroughTheHintsOrTheOutValue)
{
    PlivenEditor editor (*processor);
    editor.timerCallback();
    struct Place
    {
        const char* what;
        int page;
        juce::Rectangle<int> area; // where the text alone has its colour
        juce::Colour text;
    };
    const auto guide = editor.guideStrip.getBounds(), stage = editor.trackStage.getBounds(), out = editor.outBar.getBounds();
    for (const auto& place : { Place { "the guide strip's hint", 0, guide.withTrimmedLeft (198), palette::dim },
                               Place { "the OUT bar's value", 0, out.withTrimmedLeft (out.getWidth() / 2), palette::text },
                               Place { "the ROLL page's press-play hint", 1, stage.withTrimmedTop (12).withHeight (90), palette::dim },
                               Place { "the FILL page's press-play hint", 2, stage.withTrimmedTop (12).withHeight (90), palette::dim } })
    {
        processor->setParamValue ("mode", (float) place.page);
        editor.timerCallback();
        const auto image = snapshot (editor);
        const auto ink = inkOf (image, place.area, place.text);
        ASSERT_FALSE (ink.isEmpty()) << place.what << " is not drawn";
        const auto crossed = columnsCrossedByLines (image, ink);
        juce::StringArray columns;
        for (const int x : crossed)
            columns.add (juce::String (x));
        EXPECT_TRUE (crossed.isEmpty()) << place.what << " (" << ink.toString() << ") is crossed at x = "
                                        << columns.joinIntoString (", ");
    }
}

} // namespace textoverlinestest
