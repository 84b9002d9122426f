#include "Typefaces.h"

#include "BinaryData.h"
#include "LineHeightTypeface.h"

#include <array>

juce::Typeface::Ptr uiTypeface (int which)
{
    // One static for all three, so a first call from two threads still makes each once. Each
    // is measured by its line height, so that a height draws it at one size on every platform.
    static const std::array<juce::Typeface::Ptr, 3> faces {
        createLineHeightTypeface (BinaryData::SairaCondensedMedium_ttf, (size_t) BinaryData::SairaCondensedMedium_ttfSize),
        createLineHeightTypeface (BinaryData::SairaCondensedSemiBold_ttf,
                                  (size_t) BinaryData::SairaCondensedSemiBold_ttfSize),
        createLineHeightTypeface (BinaryData::MichromaRegular_ttf, (size_t) BinaryData::MichromaRegular_ttfSize)
    };
    return faces[(size_t) (which == 0 || which == 1 ? which : 2)];
}

juce::Font uiFont (float height, bool semiBold)
{
    return juce::Font (uiTypeface (semiBold ? 1 : 0)).withHeight (height);
}

juce::Font titleFont (float height)
{
    return juce::Font (uiTypeface (2)).withHeight (height);
}
