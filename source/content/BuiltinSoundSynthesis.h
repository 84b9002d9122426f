#pragma once

#include <vector>

namespace pliven
{
/** Mono work buffer of the built-in sound synthesis. A buffer of d seconds holds the whole part
    of max(16, rate * d) samples, all zero at first. The recipes compute in double precision and
    store each sample as a float. */
struct SynthBuffer
{
    SynthBuffer (double rate, double seconds);

    int size() const noexcept { return (int) samples.size(); }

    /** Scales the buffer so that its largest magnitude becomes `peak` (left alone when silent). */
    void normalise (double peak);

    /** Linear fade-in over the first `in` seconds and fade-out to zero over the last `out` seconds. */
    void fade (double in, double out);

    /** Adds `source` times `gain` into this buffer from `time` seconds on; what runs past the
        end is dropped. */
    void mix (const SynthBuffer& source, double gain, double time);

    double rate;
    std::vector<float> samples;
};

/** Three two-pole resonators fed by one input (a pulse train), summed 1 : 0.6 : 0.3. Changing a
    centre recomputes the coefficients and keeps the resonator's state, so the vowel can move
    under a sounding note. */
struct FormantBank
{
    FormantBank (double rate, double f1, double f2, double f3);

    void tune (double f1, double f2, double f3);
    double process (double input) noexcept;

    struct Resonator
    {
        double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
    };

    double rate;
    Resonator resonators[3];
};

/** Runs the recipe of built-in sound 0..13 at `rate` Hz; `bpm` (already clamped) sets the length
    of the loops 11..13. An index outside the table gives 0.05 s of silence. */
SynthBuffer synthesiseBuiltin (int index, double rate, double bpm);
} // namespace pliven
