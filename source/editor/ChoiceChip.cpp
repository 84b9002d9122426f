/*
 * Binds a chip to the choice parameter named by `paramId`, which the owner sets after
 * construction. refresh writes "LABEL  VALUE" into the chip's text, and a click lists every choice
 * in a popup and writes the chosen index back through the processor. If the id names no choice
 * parameter, both refresh and the menu fall back to the bare label.
 */
#include "ChoiceChip.h"

#include "PlivenLook.h"
#include "PlivenProcessor.h"

ChoiceChip::ChoiceChip (PlivenProcessor& p, const juce::String& labelText, const juce::String& tooltip)
    : Chip (labelText, false), label (labelText), processor (p)
{
    setTooltip (tooltip);
    onClick = [this] { showMenu(); };
}

juce::AudioParameterChoice* ChoiceChip::findParameter() const
{
    // One menu item per step: a continuous parameter would ask for billions of them.
    return dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (paramId));
}

void ChoiceChip::refresh()
{
    auto* parameter = findParameter();
    const auto newText = parameter == nullptr ? label
                                              : label + "  " + parameter->getCurrentValueAsText().toUpperCase();
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void ChoiceChip::showMenu()
{
    auto* choice = findParameter();
    if (choice == nullptr)
        return;

    const juce::RangedAudioParameter* parameter = choice;
    const int count = parameter->getNumSteps();
    // `last` is at least 1, so one choice does not divide by zero. With 3 choices, last is 2, a
    // value of 0.5 gives current 1, and the items use 0, 0.5 and 1.
    const int last = juce::jmax (count - 1, 1);
    const int current = juce::roundToInt (parameter->getValue() * (float) last);

    juce::PopupMenu menu;
    for (int i = 0; i < count; ++i)
        menu.addItem (i + 1, parameter->getText ((float) i / (float) last, 64), true, i == current);

    showMenuInLook (menu, *this, juce::PopupMenu::Options().withTargetComponent (this),
                    [safeThis = juce::Component::SafePointer<ChoiceChip> (this)] (int result) {
                        // The chip may be destroyed while the menu is open; the SafePointer is
                        // then null and nothing is written.
                        if (safeThis == nullptr || result <= 0)
                            return;
                        // Passes the 0-based choice index, as a float, rather than a normalised
                        // value.
                        safeThis->processor.setParamValue (safeThis->paramId, (float) (result - 1));
                        safeThis->refresh();
                    });
}
