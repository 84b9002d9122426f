/*
 * Renders the built-in sounds as mono float buffers at any sample rate, each from a fixed recipe
 * of oscillators, fixed-seed noise, one-pole lowpasses and a three-resonator formant bank, so one
 * rate and tempo always give the same samples. synthesiseBuiltin picks a recipe by index, and each
 * recipe fills a SynthBuffer one sample at a time, then scales it to a set peak with normalise and
 * shapes its ends with fade. The three loops take their length from the tempo, and topLoop builds
 * its bar by mixing three of the one-shots into place.
 */
#include "BuiltinSoundSynthesis.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** Coefficient of the one-pole lowpass y += (x - y) * k for a cutoff of fc Hz. */
double lowpassCoefficient (double fc, double rate) noexcept
{
    // Clamping the cutoff at 0.45 of the rate keeps k below about 0.94. For example, 5000 Hz at 48
    // kHz gives exp(-0.6545) = 0.52, so k = 0.48.
    return 1.0 - std::exp (-twoPi * std::min (fc, 0.45 * rate) / rate);
}

/** Frequency of a MIDI note, in equal temperament with A4 (note 69) at 440 Hz. */
double noteHz (double note) noexcept
{
    // Note 48 gives 440 * 2^(-21/12) = 130.81 Hz.
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** Noise in -1..1 from a generator that starts afresh from its seed in every rendering. */
struct Noise
{
    // Each recipe seeds its own generator with a fixed number, so its noise comes out the same in
    // every rendering.
    explicit Noise (juce::int64 seed) : random (seed) {}
    // nextDouble lies in 0..1, so the result lies in -1..1.
    double next() noexcept { return 2.0 * random.nextDouble() - 1.0; }
    juce::Random random;
};

/** Oscillator phase in cycles: steps before each use and wraps once on reaching 1. */
struct Phase
{
    double step (double increment) noexcept
    {
        value += increment;
        // The phase wraps only once per step, so the increment must stay below 1, meaning a
        // frequency below the sample rate.
        wrapped = value >= 1.0;
        if (wrapped)
            value -= 1.0;
        return value;
    }
    double value = 0.0;
    bool wrapped = false; // the last step crossed 1: the sample of a pulse
};

/** Sawtooth with the usual two-sample polynomial correction at the wrap. */
struct Saw
{
    double next (double frequency, double rate) noexcept
    {
        // The two branches meet at zero across the jump. Just after the wrap u = 0 and v = -1 + 1
        // = 0, and just before it u = 0 and v = 1 - 1 = 0, which rounds off the step from +1 to
        // -1.
        const double dt = frequency / rate;
        const double p = phase.step (dt);
        double v = 2.0 * p - 1.0;
        if (p < dt)
        {
            const double u = p / dt;
            v -= 2.0 * u - u * u - 1.0;
        }
        else if (p > 1.0 - dt)
        {
            const double u = (p - 1.0) / dt;
            v -= u * u + 2.0 * u + 1.0;
        }
        return v;
    }
    Phase phase;
};

// A linear rise from 0 at t = 0 to 1 at the given time, which then holds at 1.
double attack (double t, double seconds) noexcept { return std::min (1.0, t / seconds); }

// One MIDI note per beat of voxPhrase's eight-beat loop, read through noteHz.
constexpr int vowelNotes[8] = { 48, 51, 55, 53, 51, 50, 48, 48 };

//==============================================================================
SynthBuffer clickPerc (double rate)
{
    SynthBuffer b (rate, 0.07);
    Noise noise (11);
    const double k = lowpassCoefficient (5000.0, rate);
    double phase = 0.0, y = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        const double e1 = std::exp (-t / 0.004), e2 = std::exp (-t / 0.012);
        // The pitch starts at 1800 Hz and falls toward 900 Hz with a 4 ms time constant.
        phase += twoPi * (900.0 + 900.0 * e1) / rate;
        const double n = noise.next();
        y += (n - y) * k;
        // Subtracting the 5 kHz lowpass from the noise leaves its upper band, which sounds only as
        // long as the short e1 envelope.
        b.samples[(size_t) i] = (float) (e2 * std::sin (phase) + (n - y) * 0.35 * e1);
    }
    b.normalise (0.7);
    b.fade (0.0, 0.004);
    return b;
}

SynthBuffer rim (double rate)
{
    SynthBuffer b (rate, 0.1);
    Noise noise (12);
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        // Noise is added only during the first 2 ms.
        const double click = t < 0.002 ? noise.next() * 0.5 : 0.0;
        const double tone = 0.6 * std::sin (twoPi * 1730.0 * t) + std::sin (twoPi * 820.0 * t);
        b.samples[(size_t) i] = (float) (tone * std::exp (-t / 0.018) + click);
    }
    b.normalise (0.7);
    b.fade (0.0, 0.005);
    return b;
}

SynthBuffer clap (double rate)
{
    SynthBuffer b (rate, 0.28);
    Noise noise (13);
    const double k1 = lowpassCoefficient (2600.0, rate), k2 = lowpassCoefficient (700.0, rate);
    double y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        double e = 0.0;
        // Three 9 ms bursts start at 0, 9 and 18 ms, each decaying with a 4 ms time constant. From
        // 27 ms a tail with a 60 ms constant takes over, and the max keeps whichever envelope is
        // loudest.
        for (double s : { 0.0, 0.009, 0.018 })
            if (s <= t && t < s + 0.009)
                e = std::max (e, std::exp (-(t - s) / 0.004));
        if (t >= 0.027)
            e = std::max (e, std::exp (-(t - 0.027) / 0.06));
        y1 += (noise.next() - y1) * k1;
        y2 += (y1 - y2) * k2;
        // y1 - y2 is the 2600 Hz lowpass minus its own 700 Hz lowpass, which leaves the band
        // between the two cutoffs.
        b.samples[(size_t) i] = (float) ((y1 - y2) * e);
    }
    b.normalise (0.7);
    b.fade (0.0, 0.01);
    return b;
}

SynthBuffer shaker (double rate)
{
    SynthBuffer b (rate, 0.12);
    Noise noise (14);
    const double k = lowpassCoefficient (6000.0, rate);
    double y = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        const double n = noise.next();
        y += (n - y) * k;
        // The decay starts only once the 8 ms attack ends, because the max holds its exponent at
        // zero until then.
        const double envelope = attack (t, 0.008) * std::exp (-std::max (0.0, t - 0.008) / 0.035);
        b.samples[(size_t) i] = (float) ((n - y) * envelope);
    }
    b.normalise (0.6);
    b.fade (0.0, 0.006);
    return b;
}

SynthBuffer closedHat (double rate)
{
    constexpr double partials[6] = { 2050.0, 3105.0, 4170.0, 5320.0, 6540.0, 8210.0 };
    SynthBuffer b (rate, 0.07);
    Noise noise (15);
    Phase phases[6];
    const double k = lowpassCoefficient (7000.0, rate);
    double y = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        double sum = 0.0;
        for (int p = 0; p < 6; ++p)
            sum += phases[p].step (partials[p] / rate) < 0.5 ? 1.0 : -1.0;
        const double x = sum / 6.0 + 0.7 * noise.next();
        y += (x - y) * k;
        // Subtracting the 7 kHz lowpass keeps the top of the spectrum, which then decays with a 16
        // ms constant.
        b.samples[(size_t) i] = (float) ((x - y) * std::exp (-t / 0.016));
    }
    b.normalise (0.6);
    b.fade (0.0, 0.004);
    return b;
}

SynthBuffer subHit (double rate)
{
    SynthBuffer b (rate, 0.45);
    // 440 / 2^2.75 is about 65.4 Hz. The pitch starts 2.4 times higher and drops back with a 12 ms
    // constant.
    const double f0 = 440.0 * std::pow (2.0, -2.75);
    double phase = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        phase += twoPi * f0 * (1.0 + 1.4 * std::exp (-t / 0.012)) / rate;
        b.samples[(size_t) i] = (float) (std::exp (-t / 0.14) * std::sin (phase) * attack (t, 0.0015));
    }
    b.normalise (0.75);
    b.fade (0.0, 0.02);
    return b;
}

SynthBuffer pluck (double rate)
{
    SynthBuffer b (rate, 0.55);
    const double f = 440.0 * std::pow (2.0, -1.75);
    Saw saw;
    double y = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        const double x = saw.next (f, rate);
        // The cutoff is worked out again for every sample, starting near 6780 Hz and falling
        // toward 280 Hz with a 70 ms constant.
        y += (x - y) * lowpassCoefficient (280.0 + 6500.0 * std::exp (-t / 0.07), rate);
        b.samples[(size_t) i] = (float) (std::exp (-t / 0.17) * attack (t, 0.001) * y);
    }
    b.normalise (0.7);
    b.fade (0.0, 0.02);
    return b;
}

/** Eight detuned sawtooths: each of four notes twice, `detune` semitones above and below. */
struct DetunedChord
{
    // Slot 2n holds the note raised by the detune and slot 2n + 1 holds it lowered.
    DetunedChord (const int (&notes)[4], double detune)
    {
        for (int n = 0; n < 4; ++n)
        {
            frequencies[2 * n] = noteHz (notes[n] + detune);
            frequencies[2 * n + 1] = noteHz (notes[n] - detune);
        }
    }

    double next (double rate) noexcept
    {
        double sum = 0.0;
        for (int s = 0; s < 8; ++s)
            sum += saws[s].next (frequencies[s], rate);
        // Scaling by 1/8 keeps the sum of the eight saws near the range of a single saw.
        return 0.125 * sum;
    }

    double frequencies[8] {};
    Saw saws[8];
};

SynthBuffer stab (double rate)
{
    SynthBuffer b (rate, 0.45);
    DetunedChord chord ({ 48, 51, 55, 60 }, 0.06);
    double y = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        const double x = chord.next (rate);
        y += (x - y) * lowpassCoefficient (550.0 + 5200.0 * std::exp (-t / 0.1), rate);
        b.samples[(size_t) i] = (float) (std::exp (-t / 0.15) * attack (t, 0.002) * y);
    }
    b.normalise (0.7);
    b.fade (0.0, 0.02);
    return b;
}

SynthBuffer bell (double rate)
{
    SynthBuffer b (rate, 1.5);
    // The carrier is 440 / 2^0.75, about 261.6 Hz, and its phase is modulated at 3.5 times that.
    // The modulation depth of 3.2 fades with a 0.28 s constant, which shifts the tone toward a
    // plain sine as the note decays.
    const double w = twoPi * 440.0 * std::pow (2.0, -0.75);
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        const double v = std::sin (w * t + 3.2 * std::exp (-t / 0.28) * std::sin (3.5 * w * t));
        b.samples[(size_t) i] = (float) (v * attack (t, 0.002) * std::exp (-t / 0.42));
    }
    b.normalise (0.65);
    b.fade (0.0, 0.05);
    return b;
}

SynthBuffer bass (double rate)
{
    SynthBuffer b (rate, 0.62);
    const double f = 440.0 * std::pow (2.0, -2.75);
    Saw saw;
    double y = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        const double x = saw.next (f, rate);
        y += (x - y) * lowpassCoefficient (240.0 + 900.0 * std::exp (-t / 0.09), rate);
        // A sine at the same pitch is added under the filtered saw.
        const double v = 0.5 * std::sin (twoPi * f * t) + y;
        b.samples[(size_t) i] = (float) (v * attack (t, 0.002) * std::exp (-t / 0.3));
    }
    b.normalise (0.75);
    b.fade (0.0, 0.03);
    return b;
}

SynthBuffer voxAh (double rate)
{
    SynthBuffer b (rate, 2.2);
    FormantBank bank (rate, 700.0, 1220.0, 2600.0);
    const double f0 = 440.0 * std::pow (2.0, -1.75);
    Phase pulse;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        // Vibrato of 0.015 octave at 5.5 Hz. The formant bank is fed a single 1.0 sample on each
        // wrap and 0 otherwise.
        pulse.step (f0 * std::pow (2.0, 0.015 * std::sin (twoPi * 5.5 * t)) / rate);
        b.samples[(size_t) i] = (float) bank.process (pulse.wrapped ? 1.0 : 0.0);
    }
    // Here the fades come before normalise, so the set peak holds after fading.
    b.fade (0.03, 0.12);
    b.normalise (0.6);
    return b;
}

SynthBuffer padLoop (double rate, double bpm)
{
    // 480 / bpm seconds is eight beats, for example 4 s at 120 bpm.
    SynthBuffer b (rate, 480.0 / bpm);
    DetunedChord chord ({ 48, 51, 55, 58 }, 0.09);
    double y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        const double x = chord.next (rate);
        // The cutoff swings between 800 and 2200 Hz once per loop, so it has the same value at
        // both ends of the loop. The same k drives two cascaded lowpasses.
        const double k = lowpassCoefficient (1500.0 + 700.0 * std::sin (twoPi * t * bpm / 480.0), rate);
        y1 += (x - y1) * k;
        y2 += (y1 - y2) * k;
        b.samples[(size_t) i] = (float) y2;
    }
    b.fade (0.02, 0.02);
    b.normalise (0.55);
    return b;
}

SynthBuffer topLoop (double rate, double bpm)
{
    // 240 / bpm seconds is one bar of four beats, split into 16 steps. Any part of a hit that runs
    // past the end is dropped by mix and does not wrap around.
    SynthBuffer b (rate, 240.0 / bpm);
    const SynthBuffer hat = closedHat (rate), shake = shaker (rate), rimShot = rim (rate);
    const double beat = 60.0 / bpm;
    for (int i = 0; i < 16; ++i)
    {
        const double time = i * beat / 4.0;
        if (i % 4 == 0)
            b.mix (shake, 0.4, time);
        else if (i % 4 == 2)
            b.mix (shake, 0.55, time);
        else
            b.mix (shake, 0.28, time);
        if (i % 4 == 2)
            b.mix (hat, 0.8, time);
        if (i == 3 || i == 6 || i == 11 || i == 14)
            b.mix (rimShot, 0.5, time);
    }
    b.normalise (0.6);
    return b;
}

SynthBuffer voxPhrase (double rate, double bpm)
{
    SynthBuffer b (rate, 480.0 / bpm);
    const double beat = 60.0 / bpm;
    FormantBank bank (rate, 700.0, 1220.0, 2600.0);
    // One-pole glide with an 18 ms time constant toward each beat's note.
    const double glide = 1.0 - std::exp (-1.0 / (rate * 0.018));
    double f = 440.0 * std::pow (2.0, -1.75);
    Phase pulse;
    for (int i = 0; i < b.size(); ++i)
    {
        const double t = i / rate;
        // The clamp keeps the index inside vowelNotes when rounding puts the last samples at t /
        // beat = 8.
        const int index = std::min (7, (int) std::floor (t / beat));
        const double sinceBeat = t - index * beat;
        // The formants are retuned only on the first two samples of each beat, taking one set on
        // even beats and the other on odd ones. Retuning leaves the resonators' ringing state as
        // it is.
        if (sinceBeat < 2.0 / rate)
        {
            if (index % 2 == 0)
                bank.tune (700.0, 1220.0, 2600.0);
            else
                bank.tune (480.0, 900.0, 2600.0);
        }

        const double target = noteHz (vowelNotes[index]) * std::pow (2.0, std::sin (twoPi * 5.3 * t) * 0.14 / 12.0);
        f += (target - f) * glide;
        pulse.step (f / rate);
        const double out = bank.process (pulse.wrapped ? 1.0 : 0.0);

        // Beat 7 carries on the note of beat 6, which lasts to the end of the loop and fades
        // out over its last 0.05 s, so the loop point never clicks.
        const double g = index == 7 ? sinceBeat + beat : sinceBeat;
        const double length = index >= 6 ? 2.0 * beat : 0.82 * beat;
        // A 20 ms rise and a 50 ms fade that ends the note. At 120 bpm a beat is 0.5 s, so a note
        // of beats 0 to 5 lasts 0.41 s and fades from 0.36 s.
        const double envelope = std::min ({ 1.0, g / 0.02, std::max (0.0, (length - g) / 0.05) });
        b.samples[(size_t) i] = (float) (out * envelope);
    }
    b.normalise (0.6);
    return b;
}
} // namespace

//==============================================================================
SynthBuffer::SynthBuffer (double sampleRate, double seconds)
    : rate (sampleRate),
      samples ((size_t) std::floor (std::max (16.0, sampleRate * seconds)), 0.0f)
{
}

// A buffer whose peak is at or below 1e-9 is left as it is, which avoids dividing by zero.
void SynthBuffer::normalise (double peak)
{
    float largest = 0.0f;
    for (float s : samples)
        largest = std::max (largest, std::abs (s));
    if (largest > 1e-9f)
    {
        const auto gain = (float) (peak / largest);
        for (float& s : samples)
            s *= gain;
    }
}

// Linear ramps with gain j / a, so the first and last samples become 0. A zero length skips its
// loop without dividing. A ramp longer than the buffer is cut short, so its gain never reaches 1.
void SynthBuffer::fade (double in, double out)
{
    const auto n = (long long) samples.size();
    const auto a = (long long) std::floor (rate * in);
    for (long long j = 0; j < std::min (n, a); ++j)
        samples[(size_t) j] = (float) (samples[(size_t) j] * ((double) j / (double) a));
    const auto b = (long long) std::floor (rate * out);
    for (long long j = 0; j < std::min (n, b); ++j)
        samples[(size_t) (n - 1 - j)] = (float) (samples[(size_t) (n - 1 - j)] * ((double) j / (double) b));
}

// Adds source frame j to frame start + j one to one, without looking at the source's rate. A
// negative time adds nothing, and frames past the end of this buffer are dropped.
void SynthBuffer::mix (const SynthBuffer& source, double gain, double time)
{
    const auto start = (long long) std::floor (time * rate);
    if (start < 0)
        return;
    const auto n = (long long) samples.size();
    for (long long j = 0; j < (long long) source.samples.size() && start + j < n; ++j)
        samples[(size_t) (start + j)] = (float) (samples[(size_t) (start + j)] + gain * source.samples[(size_t) j]);
}

//==============================================================================
FormantBank::FormantBank (double sampleRate, double f1, double f2, double f3) : rate (sampleRate)
{
    tune (f1, f2, f3);
}

void FormantBank::tune (double f1, double f2, double f3)
{
    const double centres[3] = { f1, f2, f3 };
    constexpr double bandwidths[3] = { 45.0, 55.0, 80.0 };
    for (int i = 0; i < 3; ++i)
    {
        // Each resonator has two poles at radius r, where r comes from the bandwidth, and at the
        // angle of its centre frequency. For 45 Hz at 48 kHz, r = exp(-0.00589), about 0.9941, and
        // g = 1 - r scales the input.
        const double r = std::exp (-twoPi * bandwidths[i] / rate);
        auto& res = resonators[i];
        res.a1 = 2.0 * r * std::cos (twoPi * centres[i] / rate);
        res.a2 = -r * r;
        res.g = 1.0 - r;
    }
}

// Only the coefficients change on tune. The y1 and y2 state carries over between calls.
double FormantBank::process (double input) noexcept
{
    double out[3];
    for (int i = 0; i < 3; ++i)
    {
        auto& res = resonators[i];
        const double y = res.g * input + res.a1 * res.y1 + res.a2 * res.y2;
        res.y2 = res.y1;
        res.y1 = y;
        out[i] = y;
    }
    // The second formant is mixed at 0.6 and the third at 0.3 of the first.
    return out[0] + 0.6 * out[1] + 0.3 * out[2];
}

//==============================================================================
SynthBuffer synthesiseBuiltin (int index, double rate, double bpm)
{
    // Indexes 0 to 13 pick a recipe. Any other index returns 0.05 s of silence, which is never
    // shorter than 16 samples.
    switch (index)
    {
        case 0: return clickPerc (rate);
        case 1: return rim (rate);
        case 2: return clap (rate);
        case 3: return shaker (rate);
        case 4: return closedHat (rate);
        case 5: return subHit (rate);
        case 6: return pluck (rate);
        case 7: return stab (rate);
        case 8: return bell (rate);
        case 9: return bass (rate);
        case 10: return voxAh (rate);
        case 11: return padLoop (rate, bpm);
        case 12: return topLoop (rate, bpm);
        case 13: return voxPhrase (rate, bpm);
        default: return SynthBuffer (rate, 0.05);
    }
}
} // namespace pliven
