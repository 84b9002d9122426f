// Writes a short drum guide (kick, snare and hat at 120 BPM) as a WAV file, and a session state
// in which two built-in sounds answer its hits (a clap on the snares, a sub on the kicks), so a
// fresh checkout can render a demo through the real plug-in without any sample of its own.
#include "PlivenProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr double bpm = 120.0;
constexpr int bars = 4;

void addKick (juce::AudioBuffer<float>& out, int at)
{
    double phase = 0.0;
    for (int i = 0; i < (int) (0.35 * rate) && at + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        phase += juce::MathConstants<double>::twoPi * (50.0 + 90.0 * std::exp (-t * 30.0)) / rate;
        const auto v = (float) (0.9 * std::sin (phase) * std::exp (-t * 9.0));
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample (ch, at + i, v);
    }
}

/** A closed hat: differentiated noise, bright, short. */
void addHat (juce::AudioBuffer<float>& out, int at, double seconds, double decay, float level, juce::Random& random)
{
    float previous = 0.0f;
    for (int i = 0; i < (int) (seconds * rate) && at + i < out.getNumSamples(); ++i)
    {
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        const float shaped = noise - previous;
        previous = noise;
        const auto v = level * shaped * (float) std::exp (-(i / rate) * decay);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample (ch, at + i, v);
    }
}
/** A snare: a 180 Hz body and noise rolled off above a few kilohertz, as a real one sounds. */
void addSnare (juce::AudioBuffer<float>& out, int at, juce::Random& random)
{
    const float smoothing = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 4000.0 / rate));
    float low1 = 0.0f, low2 = 0.0f;
    for (int i = 0; i < (int) (0.25 * rate) && at + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        low1 += (random.nextFloat() * 2.0f - 1.0f - low1) * smoothing;
        low2 += (low1 - low2) * smoothing;
        const auto body = (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 180.0 * t) * std::exp (-t * 25.0));
        const auto v = body + 1.2f * low2 * (float) std::exp (-t * 16.0);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample (ch, at + i, v);
    }
}

bool writeGuide (const juce::File& file)
{
    const int samplesPerBeat = (int) (rate * 60.0 / bpm);
    juce::AudioBuffer<float> guide (2, samplesPerBeat * 4 * bars + (int) rate);
    guide.clear();
    juce::Random random (7);

    for (int beat = 0; beat < 4 * bars; ++beat)
    {
        const int at = beat * samplesPerBeat;
        if (beat % 2 == 0)
            addKick (guide, at);
        else
            addSnare (guide, at, random);
        addHat (guide, at + samplesPerBeat / 2, 0.05, 70.0, 0.25f, random);
    }

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (guide, 0, guide.getNumSamples());
}

/** Layer 1: the built-in clap on every snare; layer 2: the built-in sub on every kick. */
bool writeState (const juce::File& file)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    PlivenProcessor processor (0, 0);
    processor.prepareToPlay (rate, 512);

    struct Layer { int slot; int builtin; int band; float level; };
    for (const auto& layer : { Layer { 0, 2, 2, -3.0f }, Layer { 1, 5, 1, -6.0f } })
    {
        processor.loadBuiltin (layer.slot, layer.builtin);
        const auto id = [&layer] (const char* key) { return "l" + juce::String (layer.slot + 1) + key; };
        processor.setParamValue (id ("on"), 1.0f);
        processor.setParamValue (id ("trig"), 1.0f); // rhythm from the guide
        processor.setParamValue (id ("play"), 3.0f); // a hit per guide hit
        processor.setParamValue (id ("band"), (float) layer.band);
        processor.setParamValue (id ("level"), layer.level);
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return file.replaceWithData (state.getData(), state.getSize());
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: make-demo <guide.wav> <state.pliven>\n");
        return 2;
    }
    const auto here = juce::File::getCurrentWorkingDirectory();
    return writeGuide (here.getChildFile (argv[1])) && writeState (here.getChildFile (argv[2])) ? 0 : 1;
}
