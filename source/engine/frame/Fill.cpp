// FILL: at the end of every cycle of bars (or on chosen beats of the whole loop) the track is
// re-worked by the fill program's segments. The input loop finds the segment playing at each
// beat and queues a change, so it starts exactly when the delayed output reaches it; the
// output renders the segment's operation from the guide rings and cross-fades each change.

#include "Engine.h"
#include "EngineHash.h"
#include "FillTables.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double maxSemitones = 24.0;

/** A FILL value from the program: what is not a finite number counts as 0. */
float finiteValue (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

// A NaN fails the self-comparison and gives ratio 1. Otherwise the shift is held to ±24 semitones
// before exp2, so the ratio stays between 0.25 and 4 (12 gives 2.0).
double semitoneRatio (double semitones) noexcept
{
    if (! (semitones == semitones))
        return 1.0;
    return std::exp2 (std::clamp (semitones, -maxSemitones, maxSemitones) / 12.0);
}

/** The fade-in and fade-out of a piece e samples into a piece of f: 1 inside, ramps of c. */
float pieceWindow (double e, double f, double c) noexcept
{
    // With no ramp the piece plays at full gain. For example, f = 1000 and c = 66 gives 0.5 at e =
    // 33 and again at e = 967.
    if (c <= 0.0)
        return 1.0f;
    return (float) std::min ({ 1.0, e / c, (f - e) / c });
}
} // namespace

// Runs on the input side for each sample and works out which segment plays at this beat. It queues
// an event only when that segment differs from the last one, and startFillSegment carries the
// event out once the delayed output reaches its time.
void Engine::fillSample (int64_t time, double beat, const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    if (params.mode != modeFill || snapshot == nullptr || isInstrument)
        return;

    const auto& program = snapshot->fill;
    // A cycle of fillCycle bars, at least one bar: two bars of 4/4 give 8 beats.
    const double cycleBeats = std::max (1, params.fillCycle) * frame.beatsPerBar;
    // The fill spans 0.25 beats up to the whole cycle. A length that is not finite takes the whole
    // cycle.
    const double fillBeats = std::isfinite (params.fillLength) ? std::clamp ((double) params.fillLength, 0.25, cycleBeats)
                                                               : cycleBeats;
    // At least one segment, so the division into segments below never divides by zero.
    const int count = std::clamp (program.count, 1, maxFillSegments);

    // The tolerance lets a beat that reads a hair before a cycle boundary count as the new cycle.
    const double cycle = std::floor (beat / cycleBeats + boundaryTolerance);
    const auto k = (int64_t) cycle;
    // The position inside the cycle gets the same tolerance, so truncating it to a whole beat or a
    // segment lands on the boundary.
    const double x = std::max (0.0, beat - cycle * cycleBeats) + boundaryTolerance;

    FillSegment segment;
    double lengthBeats = 1.0;
    // An identity of -2 marks the stretch of a cycle outside the fill. There the segment stays
    // default-constructed and the length stays one beat.
    int64_t identity = -2;
    int index = 0;
    // In whole-loop mode each whole beat is its own segment with identity 1000 * cycle + beat.
    if (params.fillAll)
    {
        const auto b = (int64_t) x;
        identity = 1000 * k + b;
        // A beat varies only when the amount is above its chance. The other beats keep the default
        // segment but still get their own identity.
        if (params.fillAmount > wholeLoopChance (params.seed, k, (int) b))
        {
            // The per-cycle hash rotates the segment order by 0..6. For example, beat 3 with h % 7
            // = 5 and 4 segments gives index (3 + 5) % 4 = 0.
            const uint32_t h = hashMix (((uint32_t) k * 2048144777u + 1043382332u) ^ ((uint32_t) params.seed * 2654435761u)
                                        ^ 0xDF94DCADu);
            index = (int) (((uint64_t) b + h % 7u) % (uint64_t) count);
            segment = program.segments[(size_t) index];
        }
    }
    else if (x >= cycleBeats - fillBeats)
    {
        // The fill takes the last fillBeats of the cycle, split evenly. For example, an 8-beat
        // cycle with a 2-beat fill and 4 segments gives half-beat segments from x = 6, and x = 7.2
        // picks (7.2 - 6) / 0.5 → 2.
        lengthBeats = fillBeats / count;
        // The min keeps the index at count - 1 at the very end of the cycle.
        index = std::min ((int) ((x - (cycleBeats - fillBeats)) / lengthBeats), count - 1);
        identity = 1000 * k + index;
        segment = program.segments[(size_t) index];
    }

    // The same identity means the current segment goes on, so nothing is queued.
    if (identity == lastFillSegment)
        return;
    lastFillSegment = identity;

    ScheduledEvent e;
    e.time = time;
    e.kind = eventFillSegment;
    e.fillOp = segment.op;
    e.fillA = finiteValue (segment.a);
    e.fillB = finiteValue (segment.b);
    // In whole-loop mode lengthBeats stays 1, so a segment lasts one beat of samples.
    e.segmentLength = (int64_t) (lengthBeats * frame.samplesPerBeat);
    e.segmentId = identity;
    // In whole-loop mode the amount already chose which beats vary, so a chosen beat plays at full
    // amount.
    e.amount = params.fillAll ? 1.0f : (std::isfinite (params.fillAmount) ? std::clamp (params.fillAmount, 0.0f, 1.0f) : 1.0f);
    e.samplesPerBeat = frame.samplesPerBeat;
    e.samplesPerBar = frame.beatsPerBar * frame.samplesPerBeat;
    pushEvent (e);

    // The editor's history records only segments that change the track.
    if (segment.op != fillDry)
        pushHitEvent (beat, hitFill, segment.op, index, 1.0f);
}

// The outgoing state is kept for the cross-fade, and the fade counter restarts. The new state
// begins with default filter memory, gate gain and shift phase.
void Engine::startFillSegment (const ScheduledEvent& event, int64_t outputTime) noexcept
{
    fillPrevious = fillCurrent;
    fillFade = fillFadeLength;
    FillState next;
    next.active = event.fillOp != fillDry;
    next.op = event.fillOp;
    next.a = finiteValue (event.fillA);
    next.b = finiteValue (event.fillB);
    next.start = outputTime;
    next.length = std::max<int64_t> (1, event.segmentLength);
    next.segmentId = event.segmentId;
    next.amount = event.amount;
    next.samplesPerBeat = event.samplesPerBeat;
    next.samplesPerBar = event.samplesPerBar;
    fillCurrent = next;
}

// Renders one sample at output time u, with d samples since the segment began. The state is
// written as well as read: gate gain, filter memory and shift phase advance here.
void Engine::renderFill (FillState& s, int64_t u, float& l, float& r) noexcept
{
    const double rate = sampleRate;
    const auto d = (double) (u - s.start);
    const double spb = s.samplesPerBeat;
    const double start = (double) s.start;
    const double length = (double) s.length;
    const double newest = newestReadable();
    // The oldest position the ring still holds (with room for the cubic's neighbours).
    const double oldest = (double) clock - (double) ringMask + 4.0;

    const auto direct = [&]
    {
        // Times before the clock started read as silence.
        if (u < 0)
            l = r = 0.0f;
        else
        {
            const auto at = (size_t) ((uint64_t) u & ringMask);
            l = guideRingL[at];
            r = guideRingR[at];
        }
    };
    // Every read lands on recorded audio: never past the newest input, never before the oldest.
    const auto read = [&] (double x, float gain = 1.0f)
    {
        // Every position is held inside the recorded span before readGuide interpolates it.
        readGuide (std::clamp (x, oldest, newest), l, r);
        l *= gain;
        r *= gain;
    };
    const auto shifted = [&] (double semitones)
    {
        // Passes 0.046 s worth of samples (2208 at 48 kHz) to the pitch shifter along with the
        // segment's phase.
        readGuideShifted ((double) u, semitoneRatio (semitones), s.shiftPhase, (int) (0.046 * rate), l, r);
    };

    switch (s.op)
    {
        case fillStutter:
        {
            // Pieces are a sixteenths long, at least 1/32 of one. For example, a = 1 with 24000
            // samples per beat gives 6000. Repeat n is pitched by b * n semitones, and a ratio
            // above 1 wraps with fmod so the read stays within the first piece.
            const double f = std::max ((double) s.a, 0.03125) * 0.25 * spb;
            const double n = std::floor (d / f);
            const double e = d - n * f;
            const double v = semitoneRatio (s.b * n);
            const double x = v > 1.0 ? start + std::fmod (v * e, f) : start + v * e;
            read (x, pieceWindow (e, f, 0.0015 * rate));
            break;
        }
        case fillReverse:
        {
            // Reads backwards from the segment start at speed a (1 when a is not positive),
            // playing the audio before the segment in reverse.
            const double v = s.a > 0.0f ? (double) s.a : 1.0;
            read (start - d * v, pieceWindow (d, length, 0.003 * rate));
            break;
        }
        case fillPitchRamp:
            // Glides from a to b semitones over the segment's length.
            shifted ((double) s.a + ((double) s.b - (double) s.a) * std::clamp (d / length, 0.0, 1.0));
            break;
        case fillOctave:
            shifted (s.a);
            break;
        case fillReNote:
        {
            // The offset changes every half beat; the half-beat count is capped before conversion
            // to int.
            const int offset = reNoteOffset (fillRow (s.a, 8), (int) std::min (d / (0.5 * spb), 1.0e9));
            const int root = (int) std::clamp (s.b, -1.0f, 13.0f) - 1; // b is the key root + 1, 0 for Auto
            // A negative tracked pitch means none, and fallbackNote takes its place.
            const float tracked = pitchTracker[0].pitchAt (u);
            double semitones;
            if (tracked >= 0.0f)
                semitones = snapToScale (offset + (int) std::lroundf (tracked), root, 0, detectedKey) - (double) tracked;
            else
                semitones = snapToScale (offset + fallbackNote, root, 0, detectedKey) - fallbackNote;
            shifted (semitones);
            break;
        }
        case fillChop:
        {
            // Sixteenth i of the segment plays the table's sixteenth of the bar before the
            // segment, e samples in.
            const double q = 0.25 * spb;
            const double i = std::floor (d / q);
            const double e = d - i * q;
            double x = start - s.samplesPerBar + chopSixteenth (fillRow (s.a, 6), (int) std::fmod (i, 16.0)) * q + e;
            // In a bar shorter than sixteen sixteenths the table can point past the bar before
            // the segment; such a sixteenth comes from one bar earlier.
            if (x > newest && s.samplesPerBar > 0.0)
                x -= std::ceil ((x - newest) / s.samplesPerBar) * s.samplesPerBar;
            read (x, pieceWindow (e, q, 0.001 * rate));
            break;
        }
        case fillTapeStop:
        {
            // Read position start + (x - x²/2) * length slows the speed from 1 to 0 and ends half
            // a segment in. The last tenth fades linearly to silence.
            const double x = std::clamp (d / std::max (length, 1.0), 0.0, 1.0);
            read (start + (x - 0.5 * x * x) * std::max (length, 1.0), x > 0.9 ? (float) std::max (0.0, (1.0 - x) * 10.0) : 1.0f);
            break;
        }
        case fillGate:
        {
            // The gain moves toward the pattern's open or closed target by fillGateStep each
            // sample instead of jumping.
            const int i = (int) std::fmod (std::floor (d / (0.25 * spb)), 16.0);
            const float target = gateOpen (fillRow (s.a, 4), i) ? 1.0f : 0.0f;
            s.gateGain += (target - s.gateGain) * fillGateStep;
            direct();
            l *= s.gateGain;
            r *= s.gateGain;
            break;
        }
        case fillFilter:
        {
            const double x = std::clamp (d / std::max (length, 1.0), 0.0, 1.0);
            // The cutoff sweeps exponentially from 18 kHz down to a (80..18000 Hz, 400 when a is
            // not positive), capped at 0.45 of the rate. For example, halfway to 400 Hz it is
            // about 2680 Hz.
            const double end = s.a > 0.0f ? std::clamp ((double) s.a, 80.0, 18000.0) : 400.0;
            const double cutoff = std::min (18000.0 * std::pow (end / 18000.0, x), 0.45 * rate);
            const double g = std::tan (pi * cutoff / rate);
            // b from 0 to 1 lowers the damping k from 2 to 0.3, raising the resonance. The
            // two-state low-pass keeps its per-channel memory in s.filter.
            const double k = 2.0 - 1.7 * std::clamp ((double) s.b, 0.0, 1.0);
            const double a1 = 1.0 / (1.0 + g * (g + k));
            const double a2 = a1 * g;
            const double a3 = a2 * g;
            direct();
            float* channel[2] { &l, &r };
            for (int c = 0; c < 2; ++c)
            {
                float& s1 = s.filter[2 * c];
                float& s2 = s.filter[2 * c + 1];
                const double in = *channel[c];
                const double v = in - s2;
                const double bp = a1 * s1 + a2 * v;
                const double lp = s2 + a2 * s1 + a3 * v;
                s1 = (float) (2.0 * bp - s1);
                s2 = (float) (2.0 * lp - s2);
                *channel[c] = (float) lp;
            }
            break;
        }
        case fillHalfTime:
            // Plays the audio from the segment start at half speed.
            read (start + 0.5 * d);
            break;
        case fillGlitch:
        {
            // Thirty-second pieces, and each takes one of five treatments from a hash of its index
            // and the segment id. The same segment therefore repeats the same choices: 1 repeats
            // the even piece, 2 doubles speed, 3 halves it, 4 runs backwards from the piece start,
            // and the rest play straight.
            const double f = 0.125 * spb;
            const double i = std::floor (d / f);
            const double e = d - i * f;
            const auto piece = (uint32_t) (int64_t) i;
            const uint32_t h = hashMix ((piece * 2048144777u + 1043382332u) ^ ((uint32_t) s.segmentId * 2654435761u)
                                        ^ 673092729u);
            const double window = 0.001 * rate;
            switch (h % 5u)
            {
                case 1: read (start + 2.0 * std::floor (i / 2.0) * f + e, pieceWindow (e, f, window)); break;
                case 2: read (start + i * f + std::fmod (2.0 * e, f), pieceWindow (e, f, window)); break;
                case 3: read (start + i * f + 0.5 * e, pieceWindow (e, f, window)); break;
                case 4: read (start + i * f - e, pieceWindow (e, f, window)); break;
                default:
                    direct();
                    l *= pieceWindow (e, f, window);
                    r *= pieceWindow (e, f, window);
                    break;
            }
            break;
        }
        default: // DRY, and any operation this build does not know
            direct();
            break;
    }
}

// Fills n samples with the track plus the current segment's change. During a cross-fade it also
// blends out the previous segment's change.
void Engine::renderFillChunk (int64_t outputTime, int n, float* fillL, float* fillR) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const int64_t u = outputTime + j;
        float dryL = 0.0f, dryR = 0.0f;
        if (u >= 0)
        {
            const auto at = (size_t) ((uint64_t) u & ringMask);
            dryL = guideRingL[at];
            dryR = guideRingR[at];
        }

        // Each segment adds its change to the track at its amount; DRY adds nothing, so a fill
        // of DRY segments is the track bit for bit, cross-fades included.
        float wetL, wetR;
        renderFill (fillCurrent, u, wetL, wetR);
        // An inactive (DRY) segment contributes no change.
        const float amount = fillCurrent.active ? fillCurrent.amount : 0.0f;
        float changeL = (wetL - dryL) * amount;
        float changeR = (wetR - dryR) * amount;

        if (fillFade > 0)
        {
            float prevL, prevR;
            renderFill (fillPrevious, u, prevL, prevR);
            const float previousAmount = fillPrevious.active ? fillPrevious.amount : 0.0f;
            // The blend moves linearly from the previous segment to the new one. For example, a
            // fade length of 256 with 192 left weights the previous change 0.75. The previous
            // state keeps rendering, so its filter and gate memory advance until the fade ends.
            const float x = (float) fillFade / (float) fillFadeLength;
            changeL = x * (prevL - dryL) * previousAmount + (1.0f - x) * changeL;
            changeR = x * (prevR - dryR) * previousAmount + (1.0f - x) * changeR;
            --fillFade;
        }
        fillL[j] = dryL + changeL;
        fillR[j] = dryR + changeR;
    }
}
} // namespace pliven
