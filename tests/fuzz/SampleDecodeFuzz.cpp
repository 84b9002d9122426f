// Any bytes as a dropped audio file or as the FLAC copy embedded in a saved state: the loader
// either refuses it with a status text and no sample, or gives a sample that keeps every
// invariant (at least 8 frames, two channels of exactly `frames` finite values, a 1400-point
// overview around zero, rising onsets), and never allocates what a lying header claims.
//
// Input: byte 0 picks the container (low 3 bits: 0 WAV, 1 AIFF, 2 FLAC, 3 Ogg Vorbis, 4 MP3,
// 5 an embedded FLAC block; others WAV) and the host rate (bit 3: 22050 Hz, else 8000 Hz);
// the rest is the file.

#include "FlacCopy.h"
#include "FuzzSeeds.h"
#include "HostileFiles.h"
#include "SampleData.h"
#include "SampleDecoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkSample (const pliven::SampleData& s)
{
    check (s.frames >= 8);
    check ((int) s.left.size() == s.frames && (int) s.right.size() == s.frames);
    for (int i = 0; i < s.frames; ++i)
        check (std::isfinite (s.left[(size_t) i]) && std::isfinite (s.right[(size_t) i]));
    check (s.overviewMin.size() == 1400 && s.overviewMax.size() == 1400);
    for (size_t i = 0; i < 1400; ++i)
        check (s.overviewMin[i] <= 0.0f && s.overviewMax[i] >= 0.0f);
    check (s.onsets.size() == s.onsetStrengths.size() && s.onsets.size() == s.onsetEnds.size());
    for (size_t i = 1; i < s.onsets.size(); ++i)
        check (s.onsets[i] > s.onsets[i - 1]);
    check (std::isfinite (s.peak) && s.peak >= 0.0f);
    check (s.rate == 8000.0 || s.rate == 22050.0);
}

const char* extensionFor (int kind)
{
    switch (kind)
    {
        case 1: return ".aif";
        case 2: return ".flac";
        case 3: return ".ogg";
        case 4: return ".mp3";
        default: return ".wav";
    }
}

plivenfuzz::Bytes withHeader (uint8_t kind, const void* data, size_t size)
{
    plivenfuzz::Bytes out (size + 1);
    out[0] = kind;
    if (size > 0)
        std::memcpy (out.data() + 1, data, size);
    return out;
}

juce::AudioBuffer<float> tone (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, 0.5f * (float) std::sin (2.0 * M_PI * 330.0 * (c + 1) * i / rate) * (i % 997 < 40 ? 1.5f : 1.0f));
    return b;
}

juce::MemoryBlock writeWith (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits, int quality)
{
    juce::MemoryBlock block;
    auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return block;
}
} // namespace

PLIVEN_FUZZ_SEEDS (sampleFileSeeds)
{
    const double rate = 8000.0;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::OggVorbisAudioFormat ogg;
    const auto mono = tone (1, 1200, rate), stereo = tone (2, 900, rate);

    for (const auto& [block, kind] : { std::pair { writeWith (wav, mono, rate, 16, 0), 0 },
                                       std::pair { writeWith (wav, stereo, rate, 32, 0), 8 },
                                       std::pair { writeWith (wav, stereo, rate, 24, 0), 0 },
                                       std::pair { writeWith (aiff, mono, rate, 16, 0), 1 },
                                       std::pair { writeWith (ogg, stereo, rate, 16, 4), 3 } })
        if (block.getSize() > 0)
            seeds.push_back (withHeader ((uint8_t) kind, block.getData(), block.getSize()));

    const auto flac = pliven::encodeFlac (stereo, rate);
    seeds.push_back (withHeader (2, flac.getData(), flac.getSize()));
    auto unknownLength = withHeader (2, flac.getData(), flac.getSize()); // a piped stream: its length is left at 0
    std::fill (unknownLength.begin() + 23, unknownLength.begin() + 27, uint8_t (0));
    unknownLength[22] &= 0xf0;
    seeds.push_back (unknownLength);
    seeds.push_back (withHeader (5 | 8, flac.getData(), flac.getSize()));

    // Four empty MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, mono).
    juce::MemoryBlock mp3 (4 * 417, true);
    for (int k = 0; k < 4; ++k)
    {
        auto* f = static_cast<uint8_t*> (mp3.getData()) + k * 417;
        f[0] = 0xff; f[1] = 0xfb; f[2] = 0x90; f[3] = 0xc0;
    }
    seeds.push_back (withHeader (4, mp3.getData(), mp3.getSize()));

    // Chunk headers claiming about 4 GiB that the framework's readers would reserve: each once
    // crashed a host short of memory.
    for (const auto* tag : { "smpl", "inst", "cue ", "bext", "LIST" })
    {
        const auto wav = pliventest::wavWithLyingChunk (tag);
        seeds.push_back (withHeader (0, wav.getData(), wav.getSize()));
    }
    const auto rf64 = pliventest::rf64WithLyingChunk ("smpl");
    seeds.push_back (withHeader (0, rf64.getData(), rf64.getSize()));
    const auto lyingAiff = pliventest::aiffWithLyingChunk ("INST");
    seeds.push_back (withHeader (1, lyingAiff.getData(), lyingAiff.getSize()));
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] & 7;
    const double hostRate = (data[0] & 8) != 0 ? 22050.0 : 8000.0;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    if (kind == 5)
    {
        const juce::MemoryBlock block (body, bodySize);
        if (auto s = pliven::decodeEmbeddedAudio (block, hostRate, 120.0, "fuzz"))
        {
            checkSample (*s);
            check (s->flacCopy == block);
        }
        return 0;
    }

    static const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("pliven-sample-fuzz-" + juce::String ((int) getpid()));
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String ("input") + extensionFor (kind));
    check (file.replaceWithData (body, bodySize));

    juce::String message;
    const auto s = pliven::decodeSampleFile (file, hostRate, 120.0, message);
    if (s == nullptr)
        check (message.isNotEmpty());
    else
        checkSample (*s);
    file.deleteFile();
    return 0;
}
