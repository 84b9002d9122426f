/*
 * Drives one stretch object through a voice's life. prepare sizes the lead-in and the staging
 * buffers from the step phase. start, or stageStart followed by seekStaged, performs the output
 * seek and plays the dropped lead-in. render then hands over input frames. inputTime (the ideal
 * source position) and inputWritten (the next frame handed over) persist across these calls, and
 * inputFor keeps the two in step.
 */
#include "ComplexVoice.h"

#include "SampleData.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
double clampedSpeed (double speed) noexcept
{
    return std::isfinite (speed) ? std::clamp (speed, 0.1, 8.0) : 1.0;
}

float clampedOrZero (float value, float limit) noexcept
{
    return std::isfinite (value) ? std::clamp (value, -limit, limit) : 0.0f;
}
} // namespace

void ComplexVoice::prepare (double rate, double stepPhase)
{
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    // Split computation: a whole spectral step in one host block is about two thirds of a
    // 64-frame block for one voice; spread over its interval, a voice's worst block is a tenth
    // of that. The start's output seek makes up for the interval of latency it adds.
    stretch->configure (2, sampleRate, true);
    // Keeps the fractional part: 2.25 gives 0.25, and a non-finite phase gives 0.
    const double phase = std::isfinite (stepPhase) ? stepPhase - std::floor (stepPhase) : 0.0;
    // For example, a phase of 0.25 over an interval of 512 output frames gives 128 frames rendered
    // and dropped at each start.
    leadIn = (int) (phase * stretch->interval());
    droppedLeft.assign ((size_t) leadIn, 0.0f);
    droppedRight.assign ((size_t) leadIn, 0.0f);
    // Holds the seek at speed 1 plus the lead-in input. stageStart refuses any start that would
    // need more.
    stagedLeft.assign ((size_t) (stretch->outputSeekLength (1.0) + leadIn), 0.0f);
    stagedRight.assign (stagedLeft.size(), 0.0f);
    stagedLength = stagedSeek = 0;
    sample = nullptr;
}

StretchSource ComplexVoice::source() const noexcept
{
    StretchSource s { { sample->left.data(), sample->right.data() }, sample->frames, regionStart, regionEnd, 0 };
    // A loop of 1 frame or less leaves loop at 0, so the input does not wrap.
    if (loopLength > 1.0)
        s.loop = (int64_t) loopLength;
    return s;
}

void ComplexVoice::tune (float semitones, float formant, bool compensate) noexcept
{
    stretch->setTranspose (clampedOrZero (semitones, 24.0f), (float) (8000.0 / sampleRate));
    stretch->setFormant (clampedOrZero (formant, 12.0f), compensate);
}

void ComplexVoice::start (const SampleData* newSample, double position, double speed, int startFrame, int endFrame,
                          double loop, float semitones, float formant, bool compensate) noexcept
{
    sample = newSample;
    regionStart = startFrame;
    regionEnd = endFrame;
    loopLength = std::isfinite (loop) ? std::min (loop, 1.0e12) : 0.0;
    if (! stretch->isConfigured() || sample == nullptr)
        return;
    const double g = clampedSpeed (speed);
    // A non-finite position falls back to the region start.
    const double from = std::isfinite (position) ? std::clamp (position, -1.0e12, 1.0e12) : (double) startFrame;
    // Starts leadIn output frames earlier in source time. For example, position 1000, leadIn 128
    // and speed 2 give first = 744.
    const auto first = (int64_t) std::floor (from - leadIn * g);
    const int seek = stretch->outputSeekLength (g);
    tune (semitones, formant, compensate);
    stretch->outputSeek (source(), first, seek);
    // The seek has consumed seek frames from first. inputTime starts at first, so inputFor
    // measures the lead-in from there.
    inputWritten = first + seek;
    inputTime = (double) first;
    if (leadIn > 0)
    {
        const int needed = inputFor (leadIn, g);
        playLeadIn (source(), inputWritten, needed);
        inputWritten += needed;
    }
}

bool ComplexVoice::stageStart (const SampleData* newSample, int64_t position, int startFrame, int endFrame,
                               float semitones, float formant, bool compensate) noexcept
{
    sample = newSample;
    regionStart = startFrame;
    regionEnd = endFrame;
    loopLength = 0.0;
    stagedLength = 0;
    const int seek = stretch->isConfigured() ? stretch->outputSeekLength (1.0) : 0;
    if (sample == nullptr || seek < 1)
        return false;
    const int64_t first = position - leadIn;
    inputTime = (double) first;
    inputWritten = first + seek;
    const int length = seek + (leadIn > 0 ? inputFor (leadIn, 1.0) : 0);
    // The buffer was sized in prepare, so the audio thread never grows it. A longer start is
    // refused instead.
    if (length > (int) stagedLeft.size())
        return false;
    // The frames inside the region and the audio, copied whole; silence around them.
    const int64_t end = first + length;
    // Intersects the region, held inside the sample, with first..end. For example, first -100,
    // length 600 and region 0..50000 give from 0 and to 500, so the first 100 staged frames are
    // zeros.
    const int64_t from = std::clamp (std::max<int64_t> (regionStart, 0), first, end);
    const int64_t to = std::clamp (std::min<int64_t> (regionEnd, sample->frames), from, end);
    for (auto* staged : { stagedLeft.data(), stagedRight.data() })
    {
        std::fill (staged, staged + (from - first), 0.0f);
        std::fill (staged + (to - first), staged + length, 0.0f);
    }
    std::copy (sample->left.data() + from, sample->left.data() + to, stagedLeft.data() + (from - first));
    std::copy (sample->right.data() + from, sample->right.data() + to, stagedRight.data() + (from - first));
    stagedLength = length;
    stagedSeek = seek;
    tune (semitones, formant, compensate);
    // The whole staged length now counts as handed over.
    inputWritten = first + length;
    return true;
}

void ComplexVoice::seekStaged() noexcept
{
    if (stagedLength < 1)
        return;
    const auto staged = StretchSource::whole (stagedLeft.data(), stagedRight.data(), stagedLength);
    // Staged frame 0 is source frame first, so the buffer replays exactly what start would have
    // read.
    stretch->outputSeek (staged, 0, stagedSeek);
    // The frames past the seek are the lead-in's input.
    if (stagedLength > stagedSeek)
        playLeadIn (staged, stagedSeek, stagedLength - stagedSeek);
}

void ComplexVoice::playLeadIn (const StretchSource& from, int64_t first, int needed) noexcept
{
    float* output[2] = { droppedLeft.data(), droppedRight.data() };
    stretch->process (from, first, needed, output, leadIn);
}

int ComplexVoice::inputFor (int n, double g) noexcept
{
    inputTime += n * g;
    // The input needed is the ideal position plus the input latency and the output latency scaled
    // by speed. fresh is the part not yet handed over.
    const double wanted = std::floor (inputTime + stretch->inputLatency() + g * stretch->outputLatency());
    const double fresh = std::isfinite (wanted) ? wanted - (double) inputWritten : 0.0;
    // The result is never negative and is capped at 8n + 64, so 64 frames pull at most 576.
    return (int) std::clamp (fresh, 0.0, 8.0 * n + 64.0);
}

void ComplexVoice::adopt (ComplexVoice& started) noexcept
{
    // A swap, so that neither voice allocates. The started voice receives this one's stretch
    // object.
    std::swap (stretch, started.stretch);
    sample = started.sample;
    loopLength = started.loopLength;
    sampleRate = started.sampleRate;
    inputWritten = started.inputWritten;
    regionStart = started.regionStart;
    regionEnd = started.regionEnd;
    inputTime = started.inputTime;
    started.stop();
}

void ComplexVoice::render (float* left, float* right, int n, double speed, float semitones, float formant,
                           bool compensate) noexcept
{
    if (n < 1)
        return;
    if (! stretch->isConfigured() || sample == nullptr)
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        return;
    }
    // Applies the tuning on every block, so parameter changes reach the stretch object.
    tune (semitones, formant, compensate);

    // The input follows the ideal position exactly; a jump in speed pulls at most 8n + 64 frames.
    const int needed = inputFor (n, clampedSpeed (speed));
    float* output[2] = { left, right };
    stretch->process (source(), inputWritten, needed, output, n);
    inputWritten += needed;
}
} // namespace pliven
