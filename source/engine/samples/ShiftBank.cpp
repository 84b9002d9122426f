#include "ShiftBank.h"

#include "Stretcher.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

namespace pliven
{
bool wantsShiftBank (const SampleData& s) noexcept
{
    return ! s.oneShot && s.rootPitch >= 0.0f && s.frames >= 64 && (double) s.frames <= 30.0 * s.rate;
}

bool hasShiftBank (const SampleData& s) noexcept
{
    return ! s.shiftBank[0].empty();
}

namespace
{
constexpr int untransposed = 7;
constexpr int maxBankThreads = 4;

/** One channel when the two agree on every seventh frame. */
bool isMono (const SampleData& s) noexcept
{
    for (int32_t i = 0; i < s.frames; i += 7)
    {
        const float l = s.left[(size_t) i], r = s.right[(size_t) i];
        if (l != r || l != l)
            return false;
    }
    return true;
}

/** One finished copy in 16 bits with the scale it was quantised at. */
struct QuantisedCopy
{
    std::vector<int16_t> values;
    float scale = 0.0f;   // 0 for the empty copy at index 7
};

/** The copy in 16 bits at a scale of its own, interleaved when it has two channels. */
QuantisedCopy quantise (const ShiftCopy& copy)
{
    float peak = 0.0f;
    for (const auto* channel : { &copy.left, &copy.right })
        for (float v : *channel)
            peak = std::max (peak, std::fabs (v));
    QuantisedCopy q;
    q.scale = std::max (0.000001f, peak) / 32767.0f;
    const auto toInt = [&q] (float v) { return (int16_t) std::lroundf (std::clamp (v / q.scale, -32767.0f, 32767.0f)); };
    const bool stereo = ! copy.right.empty();
    q.values.resize (copy.left.size() * (stereo ? 2 : 1));
    for (size_t i = 0; i < copy.left.size(); ++i)
    {
        if (stereo)
        {
            q.values[2 * i] = toInt (copy.left[i]);
            q.values[2 * i + 1] = toInt (copy.right[i]);
        }
        else
            q.values[i] = toInt (copy.left[i]);
    }
    return q;
}

/** Brings a copy quantised at its own scale to the bank's common (largest) scale. */
void rescale (QuantisedCopy& copy, float common)
{
    if (copy.scale == common || copy.values.empty())
        return;
    const float factor = copy.scale / common;
    for (auto& v : copy.values)
        v = (int16_t) std::lroundf (std::clamp ((float) v * factor, -32767.0f, 32767.0f));
}
} // namespace

ShiftCopy renderShift (const SampleData& s, const std::vector<float>& mono, int index, const std::atomic<bool>& cancelled)
{
    if (index == untransposed || index < 0 || index >= shiftBankSize)
        return {};
    const bool stereo = mono.empty();
    ShiftCopy copy;
    copy.left.assign ((size_t) s.frames, 0.0f);
    if (stereo)
        copy.right.assign ((size_t) s.frames, 0.0f);
    const float* in[2] = { stereo ? s.left.data() : mono.data(), s.right.data() };
    float* out[2] = { copy.left.data(), copy.right.data() };
    if (! Stretcher::renderTransposed (in, stereo ? 2 : 1, s.frames, s.rate, (float) (index - untransposed), s.tonal,
                                       out, cancelled))
        return {};
    return copy;
}

ShiftBankOutcome buildShiftBank (SampleData& s, const std::function<bool()>& cancelled)
{
    if (! wantsShiftBank (s) || s.left.size() < (size_t) s.frames || s.right.size() < (size_t) s.frames)
        return ShiftBankOutcome::notWanted;

    std::array<QuantisedCopy, shiftBankSize> copies;
    std::atomic<bool> stop { false }, failed { false };
    std::atomic<int> nextIndex { 0 }, running { 0 };
    const bool stereo = ! isMono (s);

    try
    {
        std::vector<float> mono;
        if (! stereo)
        {
            mono.resize ((size_t) s.frames);
            for (size_t i = 0; i < mono.size(); ++i)
                mono[i] = (s.left[i] + s.right[i]) * 0.5f;
        }

        auto work = [&]
        {
            try
            {
                for (int i = nextIndex++; i < shiftBankSize && ! stop.load(); i = nextIndex++)
                    if (i != untransposed)
                    {
                        const auto copy = renderShift (s, mono, i, stop);
                        if (! stop.load())
                            copies[(size_t) i] = quantise (copy);
                    }
            }
            catch (...)
            {
                failed = true;
                stop = true;
            }
            --running;
        };

        const int wanted = std::clamp ((int) std::thread::hardware_concurrency(), 1, maxBankThreads);
        std::vector<std::thread> threads;
        threads.reserve ((size_t) wanted);
        try
        {
            for (int t = 0; t < wanted; ++t)
            {
                ++running;
                threads.emplace_back (work);
            }
        }
        catch (...)
        {
            --running;
            failed = true;
            stop = true;
        }

        while (running.load() > 0)
        {
            if (cancelled && ! stop.load() && cancelled())
                stop = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        for (auto& t : threads)
            t.join();
    }
    catch (...)
    {
        failed = true;
    }

    if (failed.load())
        return ShiftBankOutcome::failed;
    if (stop.load())
        return ShiftBankOutcome::cancelled;

    float common = 0.000001f / 32767.0f;
    for (const auto& c : copies)
        common = std::max (common, c.scale);
    for (size_t i = 0; i < copies.size(); ++i)
    {
        rescale (copies[i], common);
        s.shiftBank[i] = std::move (copies[i].values);
    }
    s.shiftScale = common;
    s.shiftStereo = stereo;
    if (! s.shiftBank[0].empty() && ! s.beatLoop && s.bars > 0.0)
        s.defaultWarp = 5;
    return ShiftBankOutcome::built;
}
} // namespace pliven
