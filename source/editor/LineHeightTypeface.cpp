/*
 * Reads a font file's vertical metrics straight from its table directory and, on Windows, wraps
 * the platform's typeface so text is measured by the line height. readFaceMetrics finds the 'hhea'
 * and 'OS/2' tables through findTable and read16. createLineHeightTypeface compares the Windows
 * height with the line height and wraps the face only when they differ. The wrapper passes every
 * measurement and outline through to the platform face, multiplied by scale.
 */
#include "LineHeightTypeface.h"

#include <cstring>

namespace
{
/** The big-endian 16-bit value at the offset; the caller has checked the bounds. */
int read16 (const juce::uint8* bytes, size_t offset, bool isSigned)
{
    // The shift promotes the bytes to int, and the cast keeps only the low 16 bits; for a signed
    // read the int16 cast then turns a value such as 0xFFE0 into -32.
    const auto value = (juce::uint16) ((bytes[offset] << 8) | bytes[offset + 1]);
    return isSigned ? (int) (juce::int16) value : (int) value;
}

/** Where the table with this tag starts, when the file holds it whole with at least minimumLength bytes. */
std::optional<size_t> findTable (const juce::uint8* bytes, size_t size, const char* tag, size_t minimumLength)
{
    // The font header is 12 bytes, with the table count at offset 4, and each directory record is
    // 16 bytes: tag, checksum, offset, length.
    constexpr size_t directoryStart = 12, recordSize = 16;
    if (size < directoryStart)
        return std::nullopt;
    const auto tables = (size_t) read16 (bytes, 4, false);
    // The loop also stops at the first record that would run past the end, so a table count larger
    // than the file cannot read beyond it.
    for (size_t i = 0; i < tables && directoryStart + (i + 1) * recordSize <= size; ++i)
    {
        const auto* record = bytes + directoryStart + i * recordSize;
        if (std::memcmp (record, tag, 4) != 0)
            continue;
        const auto offset = (size_t) juce::ByteOrder::bigEndianInt (record + 8);
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (record + 12);
        // The offset is compared with size before size - offset is taken, so the subtraction
        // cannot wrap; the minimumLength bytes must really be in the file, not just the declared
        // length.
        if (length >= minimumLength && offset <= size && size - offset >= minimumLength)
            return offset;
        // The first record with the tag decides: a table that is too short gives nothing rather
        // than a search for a later one.
        return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

std::optional<FaceMetrics> readFaceMetrics (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    // hhea: ascender at 4, descender at 6; OS/2: usWinAscent at 74, usWinDescent at 76.
    const auto hhea = findTable (bytes, size, "hhea", 8);
    const auto os2 = findTable (bytes, size, "OS/2", 78);
    if (! hhea || ! os2)
        return std::nullopt;
    FaceMetrics metrics { read16 (bytes, *hhea + 4, true), read16 (bytes, *hhea + 6, true),
                          read16 (bytes, *os2 + 74, false), read16 (bytes, *os2 + 76, false) };
    // The line height is a divisor in the constructor and in createLineHeightTypeface, so a zero
    // or negative height rejects the face.
    if (metrics.ascender - metrics.descender <= 0)
        return std::nullopt;
    return metrics;
}

// ascent is the ascender as a fraction of the line height: ascender 800 and descender -200 give
// 0.8, so getDescent returns 0.2.
LineHeightTypeface::LineHeightTypeface (juce::Typeface::Ptr face, const FaceMetrics& metrics, float platformScale)
    : juce::Typeface (face->getName(), face->getStyle()),
      platformFace (std::move (face)),
      ascent ((float) metrics.ascender / (float) (metrics.ascender - metrics.descender)),
      scale (platformScale)
{
}

float LineHeightTypeface::getHeightToPointsFactor() const
{
    return platformFace->getHeightToPointsFactor() * scale;
}

float LineHeightTypeface::getStringWidth (const juce::String& text)
{
    return platformFace->getStringWidth (text) * scale;
}

void LineHeightTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    platformFace->getGlyphPositions (text, glyphs, xOffsets);
    // Only the x offsets are scaled; the glyph numbers stay as the platform gave them.
    for (auto& x : xOffsets)
        x *= scale;
}

bool LineHeightTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (! platformFace->getOutlineForGlyph (glyphNumber, path))
        return false;
    // The scale is about the glyph origin, so outlines grow or shrink around the baseline.
    path.applyTransform (juce::AffineTransform::scale (scale));
    return true;
}

juce::Typeface::Ptr createLineHeightTypeface (const void* data, size_t size)
{
    auto face = juce::Typeface::createSystemTypefaceFor (data, size);
   #if JUCE_WINDOWS
    // GDI and DirectWrite measure a face by its Windows ascent plus descent.
    const auto metrics = readFaceMetrics (data, size);
    // Example: winAscent 1000 plus winDescent 200 gives 1200 against a line height of 1000, so
    // scale is 1.2.
    const int windowsHeight = metrics ? metrics->winAscent + metrics->winDescent : 0;
    if (face != nullptr && metrics && windowsHeight > 0 && windowsHeight != metrics->ascender - metrics->descender)
        return new LineHeightTypeface (face, *metrics, (float) windowsHeight / (float) (metrics->ascender - metrics->descender));
   #endif
    // A null face, unreadable metrics or matching heights, and every other platform, return the
    // platform face unchanged.
    return face;
}
