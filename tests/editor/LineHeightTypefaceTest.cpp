// The embedded faces are measured by their line height on every platform: the metrics read from
// the font files, and the wrapper that rescales a platform face that measures them otherwise.

#include "BinaryData.h"
#include "LineHeightTypeface.h"

#include <gtest/gtest.h>

namespace lineheighttypefacetest
{

TEST (LineHeightTypeface, ReadsTheHeadersOfTheEmbeddedFacesAndRejectsCutOrForeignBytes)
{
    // Michroma's Windows ascent and descent add up to 3616 units, its line height to 2912: the
    // face GDI drew a fifth smaller. Saira's agree.
    const auto michroma = readFaceMetrics (BinaryData::MichromaRegular_ttf, (size_t) BinaryData::MichromaRegular_ttfSize);
    ASSERT_TRUE (michroma.has_value());
    EXPECT_EQ (michroma->ascender, 2368);
    EXPECT_EQ (michroma->descender, -544);
    EXPECT_EQ (michroma->winAscent, 3040);
    EXPECT_EQ (michroma->winDescent, 576);
    const auto saira = readFaceMetrics (BinaryData::SairaCondensedMedium_ttf, (size_t) BinaryData::SairaCondensedMedium_ttfSize);
    ASSERT_TRUE (saira.has_value());
    EXPECT_EQ (saira->winAscent + saira->winDescent, saira->ascender - saira->descender);

    const char notAFont[] = "this is not a font file at all, only some text";
    for (const auto& [data, size] : { std::pair<const void*, size_t> { BinaryData::MichromaRegular_ttf, 0 },
                                      { BinaryData::MichromaRegular_ttf, 11 },
                                      { BinaryData::MichromaRegular_ttf, 300 },
                                      { notAFont, sizeof (notAFont) } })
        EXPECT_FALSE (readFaceMetrics (data, size).has_value()) << size << " bytes";
}

TEST (LineHeightTypeface, RescalesWidthsAndOutlinesAndTakesTheAscentFromTheHeader)
{
    const auto* data = BinaryData::MichromaRegular_ttf;
    const auto size = (size_t) BinaryData::MichromaRegular_ttfSize;
    auto platform = juce::Typeface::createSystemTypefaceFor (data, size);
    const juce::Typeface::Ptr wrapped (new LineHeightTypeface (platform, *readFaceMetrics (data, size), 1.25f));

    EXPECT_FLOAT_EQ (wrapped->getAscent(), 2368.0f / 2912.0f);
    EXPECT_FLOAT_EQ (wrapped->getAscent() + wrapped->getDescent(), 1.0f);
    EXPECT_FLOAT_EQ (wrapped->getStringWidth ("PLIVEN"), platform->getStringWidth ("PLIVEN") * 1.25f);

    juce::Array<int> glyphs, wrappedGlyphs;
    juce::Array<float> offsets, wrappedOffsets;
    platform->getGlyphPositions ("LAYER 1", glyphs, offsets);
    wrapped->getGlyphPositions ("LAYER 1", wrappedGlyphs, wrappedOffsets);
    EXPECT_EQ (wrappedGlyphs, glyphs);
    ASSERT_EQ (wrappedOffsets.size(), offsets.size());
    EXPECT_FLOAT_EQ (wrappedOffsets.getLast(), offsets.getLast() * 1.25f);

    juce::Path outline, wrappedOutline;
    ASSERT_TRUE (platform->getOutlineForGlyph (glyphs[0], outline));
    ASSERT_TRUE (wrapped->getOutlineForGlyph (glyphs[0], wrappedOutline));
    EXPECT_NEAR (wrappedOutline.getBounds().getWidth(), outline.getBounds().getWidth() * 1.25f, 1e-5f);
    EXPECT_NEAR (wrappedOutline.getBounds().getY(), outline.getBounds().getY() * 1.25f, 1e-5f);
}

TEST (LineHeightTypeface, ThisPlatformsFacesDrawAtTheirLineHeight)
{
    // FreeType measures a face by its line height already: nothing is wrapped here.
    const auto face = createLineHeightTypeface (BinaryData::MichromaRegular_ttf, (size_t) BinaryData::MichromaRegular_ttfSize);
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (dynamic_cast<LineHeightTypeface*> (face.get()), nullptr);
    EXPECT_NEAR (face->getAscent(), 2368.0f / 2912.0f, 1e-3f);
}

} // namespace lineheighttypefacetest
