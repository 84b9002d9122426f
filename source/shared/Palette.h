#pragma once

#include <juce_graphics/juce_graphics.h>

/** The twelve colours every part of the editor draws with. */
namespace palette
{
inline const juce::Colour bg { 0xff111318 };          // window, text editors, help overlay
inline const juce::Colour panel { 0xff181b21 };       // header, guide strip, stage, alerts
inline const juce::Colour raised { 0xff20242b };      // buttons, menus, tooltips, chips, knob disc
inline const juce::Colour cell { 0xff272b33 };        // empty pattern cells, value-bar fill
inline const juce::Colour line { 0xff2f343d };        // outlines, knob track, grid lines
inline const juce::Colour faint { 0xff5e5b54 };       // disabled text, footer, minor ticks
inline const juce::Colour dim { 0xffa29d92 };         // labels, menu headers, status text
inline const juce::Colour text { 0xffece7dd };        // main text, knob pointer
inline const juce::Colour accent { 0xff6f9bff };      // values, highlights, playheads, lit steps
inline const juce::Colour accentLight { 0xffa9c2f5 }; // secondary highlight text
inline const juce::Colour on { 0xff46c38a };          // lit status dot, layer power on
inline const juce::Colour off { 0xffe5484d };         // unlit status dot, power off, missing sample
} // namespace palette
