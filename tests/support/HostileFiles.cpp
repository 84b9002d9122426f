/*
 * Builds small audio files in memory, byte by byte, whose chunk or header size fields can claim
 * more bytes than are present. The WAV and RF64 writers share little-endian helpers; the outer
 * size is written as a placeholder and patched once the block's length is known. The AIFF writer
 * writes big-endian by hand. The FLAC writer encodes real frames with libFLAC, then overwrites the
 * STREAMINFO frame count, and returns an empty block if encoding fails.
 */
#include "HostileFiles.h"

#include <FLAC/stream_encoder.h>

#include <cstring>
#include <vector>

namespace pliventest
{
namespace
{
void putTag (juce::MemoryOutputStream& out, const char* tag)
{
    out.write (tag, 4);
}

// Writes the little-endian RIFF size into bytes 4 to 7: the block's length less the 8 bytes of ID
// and size field. For tinyWav(8), 60 bytes give 52.
juce::MemoryBlock finishRiff (juce::MemoryBlock block)
{
    auto* bytes = static_cast<uint8_t*> (block.getData());
    const auto riffLength = (uint32_t) block.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (uint8_t) (riffLength >> (8 * i));
    return block;
}

// Writes a 16-byte fmt body for mono 16-bit audio, at 2 bytes per frame, hence the byte rate of
// rate * 2 and a block align of 2.
void writeFmt (juce::MemoryOutputStream& out, int rate)
{
    putTag (out, "fmt ");
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort (1); // mono
    out.writeInt (rate);
    out.writeInt (rate * 2);
    out.writeShort (2);
    out.writeShort (16);
}

void writeData (juce::MemoryOutputStream& out, int frames)
{
    putTag (out, "data");
    out.writeInt (frames * 2);
    // Each 400-frame period opens at 12000, then falls by 70 a frame from 2930 to 270 at frame 39,
    // and stays silent for the rest.
    for (int i = 0; i < frames; ++i)
        out.writeShort ((short) (i % 400 == 0 ? 12000 : (i % 400 < 40 ? 3000 - 70 * (i % 400) : 0)));
}
} // namespace

juce::MemoryBlock tinyWav (int frames, int rate)
{
    juce::MemoryOutputStream out;
    putTag (out, "RIFF");
    out.writeInt (0);
    putTag (out, "WAVE");
    writeFmt (out, rate);
    writeData (out, frames);
    return finishRiff (out.getMemoryBlock());
}

juce::MemoryBlock wavWithLyingChunk (const char* tag, uint32_t claimedBytes)
{
    juce::MemoryOutputStream out;
    // tinyWav(2) is 44 header bytes plus 4 data bytes, so copying 48 takes all of it. The tag and
    // size bring the file to 56 bytes.
    out.write (tinyWav (2).getData(), 48);
    putTag (out, tag);
    out.writeInt ((int) claimedBytes);
    return finishRiff (out.getMemoryBlock());
}

juce::MemoryBlock rf64WithLyingChunk (const char* tag, uint32_t claimedBytes)
{
    juce::MemoryOutputStream out;
    putTag (out, "RF64");
    // In RF64, a 32-bit size of -1 (0xFFFFFFFF) defers to the 64-bit sizes in ds64; the data size
    // below does the same.
    out.writeInt (-1);
    putTag (out, "WAVE");
    putTag (out, "ds64");
    // The 28-byte body holds three 64-bit sizes and a 32-bit table count.
    out.writeInt (28);
    const auto riffSizeAt = out.getPosition();
    out.writeInt64 (0);  // RIFF size, patched below
    out.writeInt64 (4);  // data size
    out.writeInt64 (2);  // frames
    out.writeInt (0);    // no table
    writeFmt (out, 48000);
    putTag (out, tag);
    out.writeInt ((int) claimedBytes);
    putTag (out, "data");
    out.writeInt (-1);
    out.writeShort (1000);
    out.writeShort (-1000);

    auto block = out.getMemoryBlock();
    const auto riffSize = (uint64_t) block.getSize() - 8;
    std::memcpy (static_cast<uint8_t*> (block.getData()) + riffSizeAt, &riffSize, 8);
    return block;
}

juce::MemoryBlock aiffWithLyingChunk (const char* tag, uint32_t claimedBytes)
{
    juce::MemoryOutputStream out;
    putTag (out, "FORM");
    out.writeIntBigEndian (0);
    putTag (out, "AIFF");
    putTag (out, "COMM");
    // The 18-byte body holds a 2-byte channel count, a 4-byte frame count of 2, a 2-byte bit depth
    // and a 10-byte rate.
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);
    out.writeIntBigEndian (2);
    out.writeShortBigEndian (16);
    const uint8_t rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 48000 as an 80-bit float
    out.write (rate48k, 10);
    putTag (out, "SSND");
    // The 12-byte body holds a zero offset and a zero block size, then two 2-byte frames.
    out.writeIntBigEndian (12);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out.writeShortBigEndian (1000);
    out.writeShortBigEndian (-1000);
    putTag (out, tag);
    out.writeIntBigEndian ((int) claimedBytes);

    auto block = out.getMemoryBlock();
    auto* bytes = static_cast<uint8_t*> (block.getData());
    const auto formLength = (uint32_t) block.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (uint8_t) (formLength >> (24 - 8 * i));
    return block;
}

juce::MemoryBlock constantFlac (uint32_t rate, uint64_t frames, uint32_t blockSize, uint64_t claimedFrames)
{
    std::vector<uint8_t> bytes;
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels (encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
    FLAC__stream_encoder_set_sample_rate (encoder, rate);
    // Turning this off lets libFLAC accept block sizes and rates outside the streamable subset,
    // such as the default 65535-frame block.
    FLAC__stream_encoder_set_streamable_subset (encoder, false);
    FLAC__stream_encoder_set_compression_level (encoder, 0);
    FLAC__stream_encoder_set_blocksize (encoder, blockSize);
    FLAC__stream_encoder_set_total_samples_estimate (encoder, frames);

    const auto write = [] (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t count, uint32_t, uint32_t, void* client)
    {
        auto& out = *static_cast<std::vector<uint8_t>*> (client);
        out.insert (out.end(), buffer, buffer + count);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    juce::MemoryBlock result;
    if (FLAC__stream_encoder_init_stream (encoder, write, nullptr, nullptr, nullptr, &bytes) == FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        // One constant interleaved stereo block is reused for every call, and the last call passes
        // only the frames left: 100000 frames go as 65535, then 34465.
        std::vector<FLAC__int32> block ((size_t) blockSize * 2, 1000);
        bool ok = true;
        for (uint64_t done = 0; done < frames && ok; done += blockSize)
            ok = FLAC__stream_encoder_process_interleaved (encoder, block.data(), (uint32_t) std::min<uint64_t> (blockSize, frames - done));
        // finish runs even after a failed process call, and ok stays false if either step failed,
        // which leaves result empty.
        ok = FLAC__stream_encoder_finish (encoder) && ok;
        if (ok && bytes.size() > 26)
        {
            // STREAMINFO's 36-bit frame count ends at byte 25 ("fLaC" and a block header first).
            const uint64_t claim = claimedFrames > 0 ? claimedFrames : frames;
            // Byte 21 keeps its high nibble (bits per sample) and takes the claim's top 4 bits;
            // bytes 22 to 25 take its low 32 bits, most significant first.
            bytes[21] = (uint8_t) ((bytes[21] & 0xf0) | ((claim >> 32) & 0x0f));
            for (int i = 0; i < 4; ++i)
                bytes[(size_t) (22 + i)] = (uint8_t) (claim >> (24 - 8 * i));
            result.append (bytes.data(), bytes.size());
        }
    }
    FLAC__stream_encoder_delete (encoder);
    return result;
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace pliventest
