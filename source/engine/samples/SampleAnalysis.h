#pragma once

#include "SampleData.h"

namespace pliven
{
/** Fills every analysis field of a freshly decoded sample: peak and overview, onsets with their
    strengths and ends, pitch track and grain marks, voiced ratio and root note, key, the class
    (one-shot, beat loop, tonal), bars and tempo, and the default warp and play mode.
    hostBpm is the song tempo at load time (0 or less when there is none). Loading threads only;
    the pitch track and the key are found on a second thread meanwhile. */
void analyseSample (SampleData& sample, double hostBpm);

/** A tempo written in the sample's name ("kick 120bpm", "bpm_95", "loop_128_Am"), 0 when none. */
double tempoFromName (const SampleData& sample);

/** Median voiced pitch (MIDI note) of the frames startFrame..endFrame of the sample's pitch track,
    -1 when the stretch has no clear pitch. Reads at most 256 entries and allocates nothing:
    safe on the audio thread. */
float regionPitch (const SampleData& sample, int startFrame, int endFrame);

/** The peak and the 1400-point overview of the mono mix (left + right) / 2. */
void computePeakAndOverview (SampleData& sample);
} // namespace pliven
