#pragma once

#include <vector>

namespace pliven
{
/** Key numbers: 0..11 are the major keys on C, C♯ … B; 12..23 the minor keys on C … B
    (tonic = key − 12); −1 means no key. */

/** The key of a sample's mono mix, from a pitch-class profile of its spectral peaks between
    60 Hz and 2000 Hz that are notes rather than another note's harmonics. `confidence` is the
    profile's correlation with the chosen key, or that of the profile of every peak when that is
    lower (0 when there is no key). Off-line: allocates its own buffers and FFT. */
int detectKey (const std::vector<float>& mono, double rate, float& confidence);

/** The key whose major or minor key profile correlates best with a 12-value chroma (index 0
    = C). `score`, when given, receives that correlation (0 when there is no key). An almost
    empty chroma has no key. Pure and allocation-free: safe on the audio thread. */
int estimateKey (const float chroma[12], float* score = nullptr);

/** The transposition in semitones (−5..6) that brings a sample in sampleKey onto songKey,
    comparing relative majors; 0 when either key is −1. */
int keyShift (int sampleKey, int songKey);
} // namespace pliven
