// Writes a short drum guide (kick, snare and hat at 120 BPM) as a WAV file, so a fresh checkout
// can render a demo through the real plug-in without any sample of its own.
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
    // 0.35 s is 16800 samples, and the loop stops at the buffer's end, so a late hit is cut short
    // rather than written past the end.
    for (int i = 0; i < (int) (0.35 * rate) && at + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        // The pitch glides from 140 Hz at the onset toward 50 Hz. The phase is accumulated so the
        // sweep stays continuous.
        phase += juce::MathConstants<double>::twoPi * (50.0 + 90.0 * std::exp (-t * 30.0)) / rate;
        const auto v = (float) (0.9 * std::sin (phase) * std::exp (-t * 9.0));
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample (ch, at + i, v);
    }
}

void addNoiseHit (juce::AudioBuffer<float>& out, int at, double seconds, double decay, float level,
                  bool bright, juce::Random& random)
{
    float previous = 0.0f;
    for (int i = 0; i < (int) (seconds * rate) && at + i < out.getNumSamples(); ++i)
    {
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        // The bright version takes the difference from the previous sample, tilting the noise
        // toward high frequencies; previous is updated in both cases.
        const float shaped = bright ? noise - previous : noise;
        previous = noise;
        const auto v = level * shaped * (float) std::exp (-(i / rate) * decay);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample (ch, at + i, v);
    }
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make-demo-guide <out.wav>\n");
        return 2;
    }

    // At 48000 Hz and 120 BPM this gives 24000 samples per beat.
    const int samplesPerBeat = (int) (rate * 60.0 / bpm);
    // 16 beats of 24000 samples is 384000, plus one second (48000) of tail so the last hits can
    // decay.
    juce::AudioBuffer<float> guide (2, samplesPerBeat * 4 * bars + (int) rate);
    guide.clear();
    // A fixed seed makes every run write the same audio.
    juce::Random random (7);

    for (int beat = 0; beat < 4 * bars; ++beat)
    {
        const int at = beat * samplesPerBeat;
        // Even beats get a kick and odd beats dark noise. Each beat also gets a hat half a beat
        // later: beat 1 starts at 24000, so its hat starts at 36000.
        if (beat % 2 == 0)
            addKick (guide, at);
        else
            addNoiseHit (guide, at, 0.2, 18.0, 0.5f, false, random);
        addNoiseHit (guide, at + samplesPerBeat / 2, 0.05, 70.0, 0.25f, true, random);
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // Deleted first because createOutputStream appends to a file that already exists.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return 1;
    // Once the writer exists it owns the stream, so the unique_ptr lets go to avoid a second
    // delete.
    stream.release();
    return writer->writeFromAudioSampleBuffer (guide, 0, guide.getNumSamples()) ? 0 : 1;
}
