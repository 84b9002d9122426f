#include "Stretcher.h"

#include "SincBank.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pliven
{
namespace
{
using RubberBand::RubberBandStretcher;

constexpr int readReach = 64;        // half the longest sinc kernel: stream frames read on each side
constexpr int outputPiece = 256;     // output frames resampled per fill of the stream buffer

// A new stretch ratio leaves the stream behind (or ahead) by the change of pace times about
// this many stream frames per start-delay frame (measured on R3 at 44.1, 48 and 96 kHz).
constexpr double ratioShiftPerDelayFrame = 1.05;

double semitoneFactor (float semitones, float limit) noexcept
{
    const float held = std::isfinite (semitones) ? std::clamp (semitones, -limit, limit) : 0.0f;
    return std::pow (2.0, (double) held / 12.0);
}
} // namespace

Stretcher::Stretcher() = default;
Stretcher::~Stretcher() = default;

void Stretcher::configure (double sampleRate)
{
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    // R3's short window: a third of the standard window's cost, and a start (priming the
    // stream with its pad and delay) cheap enough for a note on every hit.
    const auto options = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner
                       | RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionFormantPreserved
                       | RubberBandStretcher::OptionChannelsTogether;
    stretcher = std::make_unique<RubberBandStretcher> ((size_t) std::lround (rate), 2, options, 1.0, 1.0);
    stretcher->setMaxProcessSize ((size_t) maxFeed);

    // Room for a feed's worth of output on top of the widest read of one piece (speed 4).
    bufferSize = 4 * outputPiece + 2 * readReach + 4 * maxFeed;
    outL.assign ((size_t) bufferSize, 0.0f);
    outR.assign ((size_t) bufferSize, 0.0f);
    inL.assign ((size_t) maxFeed, 0.0f);
    inR.assign ((size_t) maxFeed, 0.0f);
    shiftPerRatioStep = ratioShiftPerDelayFrame * (double) stretcher->getStartDelay();
    appliedFormantScale = -1.0;
    buffered = 0;
    underruns = 0;
}

void Stretcher::setTranspose (float semitones) noexcept
{
    transpose = semitoneFactor (semitones, 24.0f);
}

void Stretcher::setFormant (float semitones, bool compensatePitch) noexcept
{
    formantFactor = semitoneFactor (semitones, 12.0f);
    formantCompensated = compensatePitch;
}

int Stretcher::inputLatency() const noexcept
{
    return stretcher != nullptr ? (int) stretcher->getPreferredStartPad() : 0;
}

int Stretcher::outputLatency() const noexcept
{
    return stretcher != nullptr ? (int) stretcher->getStartDelay() : 0;
}

void Stretcher::applyRatio (double speed) noexcept
{
    const double next = std::clamp (speed, 0.1, 8.0) / transpose;
    if (next != sourcePerStream)
    {
        // The stream already made (inside Rubber Band and waiting in our buffer) keeps the old
        // pace: skip or repeat what the new pace would have taken by the time it has played.
        const double waiting = std::max (0.0, bufferStart + buffered - readPosition);
        splice += (next - sourcePerStream) * (shiftPerRatioStep + waiting);
        sourcePerStream = next;
        stretcher->setTimeRatio (1.0 / next);
    }

    // Rubber Band sees an untransposed stream; our resampling moves its envelope by the
    // transposition afterwards, so ask it for the rest. Its formant preservation costs a quarter
    // more per piece and, with the envelope left where it is, gives the very same output: it is
    // on only while the envelope moves.
    const double scale = formantCompensated ? formantFactor / transpose : formantFactor;
    if (scale != appliedFormantScale)
    {
        const bool moves = scale != 1.0;
        stretcher->setFormantOption (moves ? RubberBandStretcher::OptionFormantPreserved
                                           : RubberBandStretcher::OptionFormantShifted);
        if (moves)
            stretcher->setFormantScale (scale);
        appliedFormantScale = scale;
    }
}

void Stretcher::seek (const Source& source, int64_t frame, double speed) noexcept
{
    if (stretcher == nullptr)
        return;
    stretcher->reset();
    sourcePerStream = std::clamp (speed, 0.1, 8.0) / transpose;
    stretcher->setTimeRatio (1.0 / sourcePerStream);
    appliedFormantScale = -1.0;
    applyRatio (speed);

    // The delay is dropped but for the last frames before the start, which the sinc reads
    // of the first output frames reach back into.
    const int delay = (int) stretcher->getStartDelay();
    const int history = std::min (delay, readReach);
    toDiscard = delay - history;
    bufferStart = -(double) history;
    buffered = 0;
    readPosition = 0.0;
    splice = 0.0;
    modelPosition = (double) frame;

    cursor = frame - (int64_t) stretcher->getPreferredStartPad();
    while (cursor < frame)
        feed (source, (int) std::min<int64_t> (maxFeed, frame - cursor));
}

void Stretcher::feed (const Source& source, int count) noexcept
{
    source.read (source.context, cursor, count, inL.data(), inR.data());
    const float* channels[2] = { inL.data(), inR.data() };
    stretcher->process (channels, (size_t) count, false);
    cursor += count;
}

void Stretcher::dropConsumed() noexcept
{
    const int consumed = (int) std::clamp (std::floor (readPosition) - readReach - bufferStart, 0.0, (double) buffered);
    if (consumed <= 0)
        return;
    const int rest = buffered - consumed;
    std::memmove (outL.data(), outL.data() + consumed, sizeof (float) * (size_t) rest);
    std::memmove (outR.data(), outR.data() + consumed, sizeof (float) * (size_t) rest);
    buffered = rest;
    bufferStart += consumed;
}

bool Stretcher::takeAvailable() noexcept
{
    for (int available = stretcher->available(); available > 0; available = stretcher->available())
    {
        dropConsumed();
        const int space = bufferSize - buffered;
        if (space <= 0)
            return false;
        int count = std::min (available, space);
        if (toDiscard > 0)
            count = (int) std::min<int64_t> (count, toDiscard);
        float* channels[2] = { outL.data() + buffered, outR.data() + buffered };
        stretcher->retrieve (channels, (size_t) count);
        if (toDiscard > 0)
            toDiscard -= count;
        else
            buffered += count;
    }
    return true;
}

int Stretcher::feedRequired (const Source& source) noexcept
{
    if (splice >= 1.0 || splice <= -1.0)
    {
        const double whole = std::trunc (splice);
        cursor += (int64_t) whole;
        splice -= whole;
    }
    const int required = (int) std::clamp<size_t> (stretcher->getSamplesRequired(), 1, (size_t) maxFeed);
    feed (source, required);
    ++pieces;
    return required;
}

void Stretcher::fillOutput (const Source& source, double lastNeeded, int budget) noexcept
{
    int fed = 0;
    while (bufferStart + buffered <= lastNeeded)
    {
        if (stretcher->available() > 0)
        {
            if (! takeAvailable())
                return;
            continue;
        }
        if (fed >= budget)
            return;
        fed += feedRequired (source);
    }
}

int Stretcher::framesReady() const noexcept
{
    if (stretcher == nullptr || toDiscard > 0)
        return 0;
    const double readable = bufferStart + buffered - readReach - readPosition;
    return readable > 0.0 ? (int) std::min (1.0e9, std::ceil (readable / transpose)) : 0;
}

bool Stretcher::workAhead (const Source& source) noexcept
{
    if (stretcher == nullptr || ! takeAvailable())
        return false;
    feedRequired (source);
    return takeAvailable();
}

void Stretcher::process (const Source& source, double idealPosition, double speed, float* left, float* right,
                         int n) noexcept
{
    if (stretcher == nullptr || n < 1)
    {
        if (n > 0)
        {
            std::fill (left, left + n, 0.0f);
            std::fill (right, right + n, 0.0f);
        }
        return;
    }

    const double pace = std::isfinite (speed) ? std::clamp (speed, 0.1, 8.0) : 1.0;
    if (std::isfinite (idealPosition))
    {
        splice += idealPosition - modelPosition;
        modelPosition = idealPosition;
    }
    applyRatio (pace);

    const SincBank& bank = SincBank::get();
    for (int done = 0; done < n;)
    {
        const int piece = std::min (outputPiece, n - done);
        const double lastNeeded = readPosition + (piece - 1) * transpose + readReach;
        const double streamWanted = std::max (0.0, lastNeeded - (bufferStart + buffered)) + (double) toDiscard;
        const int budget = (int) std::min (1.0e6, std::ceil (streamWanted * sourcePerStream)) + 2 * maxFeed;
        fillOutput (source, lastNeeded, budget);

        const double end = bufferStart + buffered;
        for (int i = 0; i < piece; ++i)
        {
            float l = 0.0f, r = 0.0f;
            if (readPosition + readReach < end)
                bank.read (outL.data(), outR.data(), buffered, readPosition - bufferStart, transpose, l, r);
            else
                ++underruns;
            left[done + i] = l;
            right[done + i] = r;
            readPosition += transpose;
        }
        done += piece;
    }
    modelPosition += pace * n;
}

bool Stretcher::renderTransposed (const float* const* input, int channels, int frames, double sampleRate,
                                  float semitones, bool compensateFormants, bool keepAttacks,
                                  float* const* output, const std::atomic<bool>& cancelled)
{
    channels = std::clamp (channels, 1, 2);
    if (frames <= 0)
        return true;

    // R3 throughout: R2 misses a fifth down by about 8 cents and moves hits by about 10 ms.
    // R3's short window costs a third of its standard window and keeps pitch within a cent,
    // but smears a hit a fifth down by about 10 ms; its standard window keeps hits within
    // about 4 ms.
    auto options = RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner
                 | (keepAttacks ? RubberBandStretcher::OptionWindowStandard : RubberBandStretcher::OptionWindowShort)
                 | (compensateFormants ? RubberBandStretcher::OptionFormantPreserved
                                       : RubberBandStretcher::OptionFormantShifted);
    if (channels == 2)
        options |= RubberBandStretcher::OptionChannelsTogether;

    RubberBandStretcher stretch ((size_t) std::lround (sampleRate), (size_t) channels, options, 1.0,
                                 semitoneFactor (semitones, 24.0f));
    constexpr int block = 4096;   // small enough that a cancelled build stops within a few ms
    stretch.setExpectedInputDuration ((size_t) frames);
    stretch.setMaxProcessSize ((size_t) block);

    // Hands the input over block by block (study pass, then process pass); false once cancelled.
    const auto eachBlock = [&] (const auto& handOver)
    {
        for (int offset = 0; offset < frames; offset += block)
        {
            if (cancelled.load (std::memory_order_relaxed))
                return false;
            const int count = std::min (block, frames - offset);
            const float* in[2] = { input[0] + offset, input[channels - 1] + offset };
            handOver (in, count, offset + count >= frames);
        }
        return true;
    };
    if (! eachBlock ([&] (const float* const* in, int count, bool last) { stretch.study (in, (size_t) count, last); }))
        return false;

    std::vector<float> spill ((size_t) block * (size_t) channels);
    int written = 0;
    auto collect = [&]
    {
        for (int available = stretch.available(); available > 0; available = stretch.available())
        {
            const int count = std::min (available, block);
            float* out[2] = {};
            const int kept = std::clamp (frames - written, 0, count);
            for (int c = 0; c < channels; ++c)
                out[c] = kept == count ? output[c] + written : spill.data() + (size_t) c * block;
            stretch.retrieve (out, (size_t) count);
            if (kept < count)
                for (int c = 0; c < channels; ++c)
                    std::memcpy (output[c] + written, out[c], sizeof (float) * (size_t) kept);
            written += kept;
        }
    };

    // Off-line, the last process call delivers everything that is left.
    return eachBlock ([&] (const float* const* in, int count, bool last)
    {
        stretch.process (in, (size_t) count, last);
        collect();
    });
}
} // namespace pliven
