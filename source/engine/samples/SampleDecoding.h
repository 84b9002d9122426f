#pragma once

#include "SampleData.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace pliven
{
/** Highest source sample rate the loader accepts; anything above it is a damaged or crafted
    header and is refused ("Cannot use "). */
constexpr double maxSourceRate = 768000.0;

/** Decoding costs time and memory in proportion to the source frames it reads, and a compressed
    stream can claim (and even honestly hold) millions of frames in a few kilobytes of constant
    blocks. So `inputBytes` bytes may cost at most 7.2 million source frames (five 30 s copies,
    or two and a half minutes, at 48 kHz), or six frames per input byte where that is more:
    every file of up to two minutes and every session of copies at 48 kHz loads whole, and real
    audio, which does not pack six frames into a byte, is never cut. */
int64_t decodeBudgetFrames (int64_t inputBytes);

/** Called on the loading thread with a sample whose audio and analysis are final, before its
    FLAC copy and hash are made; it must not change the sample. */
using SampleAnalysed = std::function<void (const std::shared_ptr<SampleData>&)>;

/** Decodes an audio file (WAV, AIFF, FLAC, Ogg Vorbis, MP3), resamples it to hostRate and
    analyses it (bpm is the song tempo the analysis may fit it to). At most two minutes at the
    file's own rate are used. On failure returns null and sets `message` to the text for the
    status line; on success it may set a notice; otherwise `message` is left unchanged.
    A damaged or crafted header never makes it allocate more than the file can hold; a file
    whose chunk sizes lie is refused ("Cannot use "), and no more source frames are read than
    decodeBudgetFrames allows for its size. The sample has no pitch-shift bank yet (the bank
    renders while it plays); a tonal loop with bars already defaults to the Slice warp. Given
    `analysed`, calls it as soon as the analysis is done (a drop starts its bank there). */
std::shared_ptr<SampleData> decodeSampleFile (const juce::File& file, double hostRate, double bpm,
                                              juce::String& message, const SampleAnalysed& analysed = {});

/** Builds and analyses a sample from decoded audio (channels 0 and 1 are used). Null when the
    buffer has no channel or fewer than 8 frames, when a rate is below 4000 Hz or absurd, or when
    fewer than 8 frames remain after resampling. With keepFlac, sources of up to 30 s keep a
    FLAC copy of the decoded source. Does not build the shift bank. */
std::shared_ptr<SampleData> createSampleData (const juce::AudioBuffer<float>& buffer, double sourceRate,
                                              double hostRate, double bpm, const juce::String& name,
                                              bool keepFlac);

/** Rebuilds a sample from the FLAC copy a saved state embeds; the new sample's flacCopy is the
    very same bytes. Null (and no message) when the block is 31 bytes or shorter, unreadable,
    too short or hostile, or when it claims more frames than decodeBudgetFrames allows for its
    size (a copy is exact, so it is refused rather than cut). path and hash are left for the
    caller. The sample has no pitch-shift bank yet; a tonal loop with bars already defaults to
    the Slice warp. */
std::shared_ptr<SampleData> decodeEmbeddedAudio (const juce::MemoryBlock& block, double hostRate,
                                                 double bpm, const juce::String& name);
} // namespace pliven
