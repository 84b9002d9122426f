#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace pliventest
{
/** A fixture with a temporary folder of its own, made fresh for each test and removed after it,
    so tests running side by side never share a file. */
class WorkFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pliven-test-" + juce::Uuid().toString());
        ASSERT_TRUE (work.createDirectory().wasOk());
    }
    void TearDown() override { work.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return work.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    juce::File work;
};
} // namespace pliventest
