/*
 * Builds the popup menus for the pattern's grid, length, built-in rhythms and fill segments and
 * turns each choice into a processor edit. The editor's menu methods show them under their chips
 * through showUnder. Item ids carry the chosen value: the grid id is the steps per bar and the
 * length id is the bar count. Rhythm and fill ids are the index plus one, because 0 means the menu
 * was dismissed.
 */
#include "PatternMenus.h"

#include "BuiltinRhythms.h"
#include "FillCatalogue.h"
#include "HitSign.h"
#include "PatternReshape.h"
#include "PlivenEditor.h"
#include "PlivenLook.h"
#include "PlivenProcessor.h"

namespace
{
struct GridChoice
{
    int stepsPerBar;
    const char* text;
};
// Each grid's steps per bar is its menu id, so the callback gets the new grid as it is.
constexpr GridChoice gridChoices[] { { 8, "1/8" }, { 12, "1/8 triplet" }, { 16, "1/16" }, { 24, "1/16 triplet" }, { 32, "1/32" } };

/** Shows a menu under a chip; the choice reaches the editor only while it is still open. */
void showUnder (juce::PopupMenu menu, PlivenEditor& editor, juce::Component& chip, void (*choose) (PlivenEditor&, int),
                bool singleColumn = false)
{
    auto options = juce::PopupMenu::Options().withTargetComponent (&chip);
    if (singleColumn)
        options = options.withMaximumNumColumns (1);
    // The SafePointer turns a choice made after the editor is gone into nothing, and id 0 from a
    // dismissed menu is ignored too.
    showMenuInLook (std::move (menu), chip, options, [safe = juce::Component::SafePointer<PlivenEditor> (&editor), choose] (int id) {
        if (safe != nullptr && id > 0)
            choose (*safe, id);
    });
}
} // namespace

namespace patternmenus
{
juce::PopupMenu gridItems (const pliven::Pattern& pattern)
{
    juce::PopupMenu menu;
    for (const auto& choice : gridChoices)
        menu.addItem (choice.stepsPerBar, choice.text, true, choice.stepsPerBar == pattern.stepsPerBar);
    return menu;
}

juce::PopupMenu lengthItems (const pliven::Pattern& pattern)
{
    juce::PopupMenu menu;
    const int grid = pattern.stepsPerBar;
    for (const int bars : { 1, 2, 4 })
        if (bars <= pliven::maxSteps / juce::jmax (grid, 1))
            menu.addItem (bars, juce::String (bars) + (bars == 1 ? " bar" : " bars"), true, bars * grid == pattern.length);
    return menu;
}

juce::String rhythmPicture (const juce::String& patternText)
{
    juce::String picture;
    for (const auto c : patternText)
        picture << juce::String::charToString (c == '.' ? 0x00b7 : c == '-' ? 0x2014 : hitSign);
    return picture;
}

juce::PopupMenu rhythmItems()
{
    juce::PopupMenu menu;
    const auto& rhythms = pliven::builtinRhythms();
    for (size_t r = 0; r < rhythms.size(); ++r)
    {
        // A header is added whenever the category differs from the previous rhythm's, so a
        // category listed in two separate runs gets two headers.
        if (r == 0 || juce::String (rhythms[r].category) != rhythms[r - 1].category)
            menu.addSectionHeader (rhythms[r].category);
        menu.addItem ((int) r + 1, juce::String (rhythms[r].name) + "    " + rhythmPicture (rhythms[r].pattern));
    }
    return menu;
}

juce::PopupMenu fillProgramItems (const pliven::FillProgram& fill, int segment)
{
    juce::PopupMenu menu;
    const auto& catalogue = fillCatalogue();
    // The segment is clamped into the program's range, so an out-of-range index shows the nearest
    // end segment.
    const auto& current = fill.segments[(size_t) juce::jlimit (0, pliven::maxFillSegments - 1, segment)];
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        // A separator falls between runs of catalogue entries with different ops.
        if (i > 0 && catalogue[i].op != catalogue[i - 1].op)
            menu.addSeparator();
        menu.addItem ((int) i + 1, catalogue[i].name, true, fillChoiceMatches (catalogue[i], current));
    }
    return menu;
}

void applyGrid (PlivenProcessor& processor, int stepsPerBar)
{
    processor.editPattern ([stepsPerBar] (pliven::Pattern& pattern, auto& slots, pliven::FillProgram&) {
        // The slots go to regrid together with the pattern, so both are reshaped in the same edit.
        patternreshape::regrid (pattern, slots, stepsPerBar);
    }, true);
}

void applyLength (PlivenProcessor& processor, int bars)
{
    processor.editPattern ([bars] (pliven::Pattern& pattern, auto& slots, pliven::FillProgram&) {
        patternreshape::setBars (pattern, slots, bars);
    }, true);
}
} // namespace patternmenus

void PlivenEditor::gridMenu()
{
    showUnder (patternmenus::gridItems (view.pattern), *this, gridChip,
               [] (PlivenEditor& editor, int id) { patternmenus::applyGrid (editor.processor, id); });
}

void PlivenEditor::lengthMenu()
{
    showUnder (patternmenus::lengthItems (view.pattern), *this, lengthChip,
               [] (PlivenEditor& editor, int id) { patternmenus::applyLength (editor.processor, id); });
}

void PlivenEditor::rhythmMenu()
{
    showUnder (patternmenus::rhythmItems(), *this, rhythmsChip,
               [] (PlivenEditor& editor, int id) { editor.processor.applyRhythm (editor.view.selected, id - 1); }, true);
}
