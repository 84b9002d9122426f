#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace pliven
{
/** Largest metadata chunk a file may carry into the framework's readers. They load every such
    chunk whole (and, when that reservation fails, read through a null block), so a header that
    claims gigabytes is a crash from a file of a few bytes. Real cue lists, loop points, text and
    broadcast headers stay far below this. */
constexpr int64_t maxMetadataChunkBytes = int64_t (1) << 24;

/** Walks the chunk list of a RIFF or RF64 WAV, an AIFF or AIFC, or the metadata blocks of a FLAC
    stream, the way the framework's reader will, and returns false when a chunk the reader loads
    whole (cue points, loops, instrument, broadcast and text chunks) ends past the end of the
    stream or claims more than maxMetadataChunkBytes, or when a FLAC metadata block ends past
    the end. Any other chunk that passes the end (the audio of a recording cut short, a header
    cut inside its format chunk) is where the reader stops too, so the walk stops there: the
    reader takes what there is, and the frames read are bounded by what the file holds. Streams
    of any other kind pass: their readers never reserve what a size field claims. The stream's
    position is left where it was. */
bool audioChunksFit (juce::InputStream& stream);

/** The same walk over a file; true when the file cannot be opened (no reader will read it). */
bool audioChunksFit (const juce::File& file);

/** Walks the chunks of a Standard MIDI File (plain, or wrapped in RIFF) from its header chunk
    on, and returns false when one ends past the end of the data. */
bool midiChunksFit (const void* data, size_t size);
} // namespace pliven
