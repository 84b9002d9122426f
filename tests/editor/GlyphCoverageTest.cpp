// Every text the editor draws from its own tables has a glyph for each of its characters in our
// faces: a character a face lacks shows as an empty box. The faces' own character maps are read
// with FreeType, independently of the framework that draws with them.

#include "BinaryData.h"
#include "BuiltinRhythms.h"
#include "BuiltinSounds.h"
#include "Chip.h"
#include "EditorTestKit.h"
#include "FactoryPreset.h"
#include "FillCatalogue.h"
#include "FillTables.h"
#include "HelpOverlay.h"
#include "HitSign.h"
#include "Knob.h"
#include "LayerRow.h"
#include "PatternMenus.h"
#include "PlivenEditor.h"
#include "ValueBar.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace glyphcoveragetest
{

using namespace editortest;

namespace
{
/** One embedded face, opened from the bytes the module carries. */
class Face
{
public:
    // Opens the face straight from the embedded bytes. FreeType reads a memory face in place, so
    // those bytes must stay valid while the face is open.
    Face (FT_Library library, const char* data, int size)
    {
        FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (data), size, 0, &face);
    }
    ~Face() { FT_Done_Face (face); }

    // Reports whether FT_New_Memory_Face set the face handle.
    bool opened() const { return face != nullptr; }

    /** The code points of the text this face has no glyph for, as "U+hex" words; the hit sign is
        drawn as a shape. */
    std::string missing (const juce::String& text) const
    {
        juce::StringArray lacking;
        // Characters below 0x20, such as line breaks in help text, are skipped. A glyph index of 0
        // means the face has no glyph for that character, and each missing code point is listed
        // once.
        for (const auto c : text)
            if (c != hitSign && c >= 0x20 && FT_Get_Char_Index (face, (FT_ULong) c) == 0)
                lacking.addIfNotAlreadyThere ("U+" + juce::String::toHexString ((int) c).toUpperCase());
        return lacking.joinIntoString (" ").toStdString();
    }

private:
    FT_Face face = nullptr;
};

// Fixture that opens the three embedded faces with FreeType after the base SetUp: the medium and
// semibold UI weights and the title face.
class GlyphCoverageTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_EQ (FT_Init_FreeType (&library), 0);
        medium = std::make_unique<Face> (library, BinaryData::SairaCondensedMedium_ttf, BinaryData::SairaCondensedMedium_ttfSize);
        semiBold = std::make_unique<Face> (library, BinaryData::SairaCondensedSemiBold_ttf,
                                           BinaryData::SairaCondensedSemiBold_ttfSize);
        title = std::make_unique<Face> (library, BinaryData::MichromaRegular_ttf, BinaryData::MichromaRegular_ttfSize);
        ASSERT_TRUE (medium->opened() && semiBold->opened() && title->opened());
    }

    void TearDown() override
    {
        // Faces are freed before FT_Done_FreeType, since they belong to that library.
        medium.reset();
        semiBold.reset();
        title.reset();
        FT_Done_FreeType (library);
        EditorTest::TearDown();
    }

    /** Texts in the UI face, which draws them in either weight. */
    void expectDrawn (const juce::StringArray& texts, const char* where)
    {
        // An empty list fails, so a source that yields no texts cannot pass without checking
        // anything.
        ASSERT_FALSE (texts.isEmpty()) << where;
        for (const auto& text : texts)
        {
            EXPECT_EQ (medium->missing (text), "") << where << ": \"" << text.toStdString() << "\"";
            EXPECT_EQ (semiBold->missing (text), "") << where << ": \"" << text.toStdString() << "\"";
        }
    }

    static juce::StringArray menuTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        // Passing true walks submenus too. Empty texts are removed afterwards.
        for (juce::PopupMenu::MenuItemIterator item (menu, true); item.next();)
            texts.add (item.getItem().text);
        texts.removeEmptyStrings();
        return texts;
    }

    /** The texts, labels and tooltips of a window's controls, hidden pages included. */
    static void collectControlTexts (juce::Component& component, juce::StringArray& texts)
    {
        // A component can match several casts, and all of its texts are collected. Children are
        // visited whether or not they are visible, so hidden pages are covered too.
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            texts.add (button->getButtonText());
        if (auto* chip = dynamic_cast<Chip*> (&component))
            texts.add (chip->text);
        if (auto* knob = dynamic_cast<Knob*> (&component))
            texts.add (knob->label);
        if (auto* bar = dynamic_cast<ValueBar*> (&component))
            texts.add (bar->label);
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&component))
            texts.add (tip->getTooltip());
        for (auto* child : component.getChildren())
            collectControlTexts (*child, texts);
    }

    FT_Library library = nullptr;
    std::unique_ptr<Face> medium, semiBold, title;
};
} // namespace

TEST_F (GlyphCoverageTest, ContentTablesAndHelp)
{
    juce::StringArray presets, rhythms, sounds, fills, help;
    for (const auto& preset : pliven::factoryPresets())
        presets.addArray ({ preset.name, preset.category, preset.description });
    for (const auto& rhythm : pliven::builtinRhythms())
        rhythms.addArray ({ rhythm.name, rhythm.category });
    for (const auto& sound : pliven::builtinSounds())
        sounds.addArray ({ sound.name, sound.category });
    for (const auto& choice : fillCatalogue())
        fills.add (choice.name);
    // Names for fill operations 0 to 12.
    for (int op = 0; op <= 12; ++op)
        fills.add (pliven::fillOpName (op));
    // Help sections are collected for both builds, since their texts can differ.
    for (const bool instrument : { false, true })
        for (const auto& section : helpSections (instrument))
            help.addArray ({ section.heading, section.body });

    expectDrawn (presets, "factory presets");
    expectDrawn (rhythms, "rhythms");
    expectDrawn (sounds, "built-in sounds");
    expectDrawn (fills, "FILL catalogue");
    expectDrawn (help, "help");
}

TEST_F (GlyphCoverageTest, ParameterNamesAndValueTexts)
{
    juce::StringArray texts;
    for (auto* parameter : processor->getParameters())
    {
        texts.add (parameter->getName (64));
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            texts.addArray (choice->getAllValueStrings());
        // Value text plus label at four normalised positions, so digits, signs and unit labels are
        // checked along with the names.
        for (const float v : { 0.0f, 0.37f, 0.5f, 1.0f })
            texts.add (parameter->getText (v, 64) + " " + parameter->getLabel());
    }
    expectDrawn (texts, "parameters");
}

TEST_F (GlyphCoverageTest, EveryMenuOfTheEditor)
{
    PlivenEditor editor (*processor);
    pliven::Pattern pattern;
    // Grid and length menu items are built from the pattern, so each grid size gets its own menus.
    for (const int grid : { 8, 12, 16, 24, 32 })
    {
        pattern.stepsPerBar = grid;
        expectDrawn (menuTexts (patternmenus::gridItems (pattern)), "grid menu");
        expectDrawn (menuTexts (patternmenus::lengthItems (pattern)), "length menu");
    }
    expectDrawn (menuTexts (patternmenus::rhythmItems()), "rhythm menu");
    expectDrawn (menuTexts (patternmenus::fillProgramItems (editor.view.fill, 0)), "FILL program menu");
    expectDrawn (menuTexts (editor.presetMenuItems (editor.presetList())), "preset menu");
    expectDrawn (menuTexts (editor.rows[0]->sourceMenuItems()), "source menu");
    expectDrawn (menuTexts (editor.detailPanel.loopMenuItems()), "LOOP menu");
    expectDrawn (menuTexts (editor.detailPanel.slicesMenuItems()), "SLICES menu");
    expectDrawn (menuTexts (editor.detailPanel.rootMenuItems()), "ROOT menu");
}

TEST_F (GlyphCoverageTest, WindowLabelsTooltipsAndLines)
{
    for (const bool instrumentBuild : { false, true })
    {
        instrument = instrumentBuild;
        // SetUp runs again so the processor matches the instrument flag. The editor from the
        // previous iteration has already gone out of scope.
        EditorTest::SetUp();
        PlivenEditor editor (*processor);
        juce::StringArray texts;
        collectControlTexts (editor, texts);
        texts.addArray (editor.settingsLines());
        texts.add (editor.footerText());
        texts.removeEmptyStrings();
        expectDrawn (texts, instrumentBuild ? "instrument window" : "effect window");
    }
}

TEST_F (GlyphCoverageTest, StatusMessages)
{
    juce::StringArray statuses { processor->getStatus() };
    const auto record = [&] { statuses.add (processor->getStatus()); };
    // Each call is followed by record(), so every status these calls leave behind is checked,
    // including those from loading a file that was never written and from a four-byte state block.
    processor->loadBuiltin (0, 0);
    record();
    processor->applyRhythm (0, 3);
    record();
    processor->toggleAB();
    record();
    processor->copyAB();
    record();
    processor->loadPreset (config.folder().getChildFile ("none.pliven"));
    record();
    processor->setStateInformation ("junk", 4);
    record();
    processor->factoryReset();
    record();
    expectDrawn (statuses, "status line");
}

TEST_F (GlyphCoverageTest, AccentedNamesOfPresetsAndFiles)
{
    // Names a user gives presets and samples, in the languages of Latin script.
    juce::StringArray names;
    // Literals are split where an escape is followed by a letter that is also a hex digit (as in
    // "\xc3\x9f" "e"), so that letter is not taken into the \x escape.
    for (const char* utf8 : { "Caf\xc3\xa9 cr\xc3\xa8me \xc3\xa0 la fa\xc3\xa7on", "Stra\xc3\x9f" "e \xc3\x84rger \xc3\x96l \xc3\x9c" "ber",
                              "\xc5\x81\xc3\xb3" "d\xc5\xba \xc5\xbb\xc3\xb3\xc5\x82w", "Dvo\xc5\x99\xc3\xa1k \xc4\x8c" "e\xc5\xa1ka",
                              "\xc3\x85ngstr\xc3\xb6m \xc3\x98ye", "\xc5\x9e" "ark\xc4\xb1 \xc4\xb0stanbul \xc4\x9f",
                              "H\xc3\xa0 N\xe1\xbb\x99i" })
        names.add (juce::String::fromUTF8 (utf8));
    expectDrawn (names, "user names");
}

TEST_F (GlyphCoverageTest, TitleFaceHasBasicLatin)
{
    // The title face draws headings and the alerts' titles, all of them plain text.
    juce::String ascii;
    // Printable ASCII, 0x20 up to 0x7e.
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        ascii << juce::String::charToString (c);
    EXPECT_EQ (title->missing (ascii), "");
}

} // namespace glyphcoveragetest
