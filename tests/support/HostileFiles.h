#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The smallest files that show a reader trusting a size field: built in the test, never committed.
namespace pliventest
{
/** A 16-bit mono WAV of `frames` frames of a quiet click train: the 44-byte canonical header
    and its data, RIFF size set to match. */
juce::MemoryBlock tinyWav (int frames = 8, int rate = 48000);

/** A 56-byte WAV: the canonical header with two frames of data, then one more chunk header of
    the given tag whose size field claims `claimedBytes` (4 GiB - 2 by default) while no body
    follows. The RIFF size is the file's own, so a reader walks into the lying chunk. */
juce::MemoryBlock wavWithLyingChunk (const char* tag, uint32_t claimedBytes = 0xfffffffeu);

/** The same as an RF64 file: a "ds64" chunk then "fmt ", the lying chunk before the data. */
juce::MemoryBlock rf64WithLyingChunk (const char* tag, uint32_t claimedBytes = 0xfffffffeu);

/** A 16-bit mono AIFF with a COMM and SSND chunk and then one chunk header of the given tag whose
    size field claims `claimedBytes`. */
juce::MemoryBlock aiffWithLyingChunk (const char* tag, uint32_t claimedBytes = 0xfffffffeu);

/** A FLAC stream of `frames` frames of a constant value (stereo, 16 bits) at any rate libFLAC
    takes (up to 1048575 Hz), in blocks of `blockSize` frames: constant subframes are the most
    frames a FLAC byte can carry. With claimedFrames above 0 the STREAMINFO header claims that
    many frames instead of the real count. */
juce::MemoryBlock constantFlac (uint32_t rate, uint64_t frames, uint32_t blockSize = 65535, uint64_t claimedFrames = 0);

/** Writes the bytes to a file; false when it cannot be written. */
bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);
} // namespace pliventest
