#pragma once

// A processor under test with a real message manager, a temporary config folder and helpers
// that make small audio files and wait for pool loads by running the service routine.

#include "PlivenProcessor.h"
#include "SampleData.h"
#include "ScopedConfigHome.h"
#include "WavFiles.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace slottest
{
/** A click every beat at 120 BPM over `seconds`, stereo. */
inline juce::AudioBuffer<float> clickTrain (double rate, double seconds, double bpm = 120.0)
{
    const int frames = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (2, frames);
    audio.clear();
    const int period = (int) std::lround (rate * 60.0 / bpm);
    for (int start = 0; start < frames; start += period)
        for (int i = 0; i < 200 && start + i < frames; ++i)
        {
            const float v = 0.8f * std::exp (-i / 40.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
            audio.setSample (0, start + i, v);
            audio.setSample (1, start + i, v);
        }
    return audio;
}

/** A sine tone, stereo. */
inline juce::AudioBuffer<float> sine (double rate, double seconds, double hz = 220.0)
{
    const int frames = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto v = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    return audio;
}

class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unique across processes: ctest runs the cases of one executable in parallel.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pliven-slots-" + juce::Uuid().toString());
        folder.createDirectory();
        processor.reset (new PlivenProcessor (0, instrumentBuild() ? 1 : 0));
    }

    void TearDown() override
    {
        processor.reset();
        folder.deleteRecursively();
    }

    virtual bool instrumentBuild() const { return false; }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate = 48000.0)
    {
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (pliventest::writeFloatWav (file, audio, rate));
        return file;
    }

    juce::File writeBytes (const juce::String& name, const void* data, size_t size)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    }

    /** Runs the service routine until the condition holds; false after the time limit (ten times
        longer under ThreadSanitizer, which slows the pool's decoding about that much). */
    bool serviceUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
       #if defined(__SANITIZE_THREAD__)
        timeoutMs *= 10;
       #endif
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            processor->serviceNonRealtime();
            if (condition())
                return true;
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    }

    /** Waits for every pool load to finish, then runs one service tick. */
    void finishLoads()
    {
        ASSERT_TRUE (serviceUntil ([this] { return processor->getPendingLoads() == 0; }));
        processor->serviceNonRealtime();
    }

    PlivenProcessor::Layer layer (int slot) const { return processor->copyLayer (slot); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    pliventest::ScopedConfigHome configHome;
    juce::File folder;
    std::unique_ptr<PlivenProcessor> processor;
};

class InstrumentProcessorTest : public ProcessorTest
{
protected:
    bool instrumentBuild() const override { return true; }
};
} // namespace slottest
