#pragma once

#include <cstdint>
#include <vector>

namespace pliven
{
/** The off-line pitch track of a sample's mono mix: one entry per `hop` frames (about 5 ms),
    the pitch as a fractional MIDI note number, −1 where unvoiced. Several candidate periods
    per analysis frame and a best-path search over the whole sample avoid octave jumps and
    short glitches; voiced runs shorter than five entries are dropped. */
void trackPitch (const std::vector<float>& mono, double rate, int& hop, std::vector<float>& track);

/** The grain marks of the Tones warp: one mark per period on the waveform's main peak inside
    voiced stretches (voiced flag 1), evenly spaced unvoiced marks about 5 ms apart elsewhere.
    Clears and fills both outputs; marks rise, and for a tracked sample the first is frame 0
    and the last frame N − 1. */
void findPitchMarks (const std::vector<float>& mono, double rate, const std::vector<float>& track, int hop,
                     std::vector<int32_t>& marks, std::vector<uint8_t>& voiced);
} // namespace pliven
