#pragma once

// Popup menus and dialogs of a real editor on the X display: the window is put on the desktop and
// given the focus (a menu stays open only while its process is the foreground one), and the open
// menu's items are found and pressed through the accessibility handlers a screen reader uses.

#include "EditorTestKit.h"
#include "PlivenEditor.h"

#include <vector>

namespace menutest
{
/** Puts a component on the desktop as a focused window, so its popup menus stay open. */
inline void showOnDesktop (juce::Component& window)
{
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    editortest::pump (50);
}

/** A test with an editor of its processor standing on the desktop, so its menus stay open. */
class EditorOnDesktopTest : public editortest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = std::make_unique<PlivenEditor> (*processor);
        showOnDesktop (*editor);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editortest::pump (50);
        editor->removeFromDesktop();
        editor.reset();
        EditorTest::TearDown();
    }

    std::unique_ptr<PlivenEditor> editor;
};

/** The items of the open popup menu, section headers and separators left out. */
inline std::vector<juce::AccessibilityHandler*> openMenuItems()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* handler = desktop.getComponent (i)->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::popupMenu)
            {
                std::vector<juce::AccessibilityHandler*> items;
                for (auto* item : handler->getChildren())
                    if (item->getRole() == juce::AccessibilityRole::menuItem)
                        items.push_back (item);
                return items;
            }
    return {};
}

inline juce::StringArray openMenuTitles()
{
    juce::StringArray titles;
    for (auto* item : openMenuItems())
        titles.add (item->getTitle());
    return titles;
}

/** Presses the open menu's item of that title; false when there is none. */
inline bool pressMenuItem (const juce::String& title)
{
    for (auto* item : openMenuItems())
        if (item->getTitle() == title)
        {
            const bool pressed = item->getActions().invoke (juce::AccessibilityActionType::press);
            editortest::pump (60);
            return pressed;
        }
    return false;
}

/** The titles of the open menu's ticked items. */
inline juce::StringArray tickedTitles()
{
    juce::StringArray titles;
    for (auto* item : openMenuItems())
        if (item->getCurrentState().isChecked())
            titles.add (item->getTitle());
    return titles;
}

/** The first component of type T on the desktop, or inside one of its windows. */
template <typename T>
T* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (auto* found = dynamic_cast<T*> (window))
            return found;
        std::vector<juce::Component*> pending { window };
        while (! pending.empty())
        {
            auto* c = pending.back();
            pending.pop_back();
            for (auto* child : c->getChildren())
            {
                if (auto* found = dynamic_cast<T*> (child))
                    return found;
                pending.push_back (child);
            }
        }
    }
    return nullptr;
}

/** Clicks the button of that text inside a component (a dialog's "Replace", "Save", ...). */
inline bool clickButtonTitled (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
        {
            button->triggerClick();
            editortest::pump (60);
            return true;
        }
        if (clickButtonTitled (*child, text))
            return true;
    }
    return false;
}
} // namespace menutest
