#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** A face's vertical metrics as its font file states them, in font units: the horizontal
    header's ascender and descender (the descender below zero) and the Windows ascent and descent
    (both above zero). */
struct FaceMetrics
{
    int ascender = 0, descender = 0, winAscent = 0, winDescent = 0;
};

/** The metrics from a TrueType or OpenType file's 'hhea' and 'OS/2' tables, or nothing when the
    bytes do not hold both whole. */
std::optional<FaceMetrics> readFaceMetrics (const void* data, size_t size);

/** A typeface measured by its line height, ascender minus descender, on every platform: a font of
    height h draws its glyphs at the size the framework's FreeType path gives on Linux. The GDI
    path on Windows measures a face by its Windows ascent plus descent instead, and for a face
    where the two differ (Michroma: 3616 against 2912 units) every text would be drawn smaller on
    Windows. This wraps the typeface the platform made and rescales what it measures and draws by
    `scale`, the platform's unit over the line height. */
class LineHeightTypeface final : public juce::Typeface
{
public:
    LineHeightTypeface (juce::Typeface::Ptr platformFace, const FaceMetrics& metrics, float scale);

    float getAscent() const override { return ascent; }
    float getDescent() const override { return 1.0f - ascent; }
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;

private:
    juce::Typeface::Ptr platformFace;
    float ascent, scale;
};

/** The typeface for the font file's bytes: the platform's own, wrapped in a LineHeightTypeface
    where the platform measures the face by a height other than its line height. */
juce::Typeface::Ptr createLineHeightTypeface (const void* data, size_t size);
