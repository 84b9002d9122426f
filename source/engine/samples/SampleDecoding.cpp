#include "SampleDecoding.h"

#include "FlacCopy.h"
#include "Resampler.h"
#include "SampleAnalysis.h"
#include "ShiftBank.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pliven
{
namespace
{
constexpr double maxSourceSeconds = 120.0; // at most two minutes of any source are read
constexpr double flacCopySeconds = 30.0;   // sources up to 30 s keep a FLAC copy
constexpr double minRate = 4000.0;
constexpr int maxFileChannels = 64;

// How many frames a compressed stream can plausibly decode to per byte. Digital silence in
// FLAC or Vorbis stays well under a few hundred frames per byte; MP3 frames hold 576 or 1152
// frames in at least 72 bytes. A header claiming more is lying, and its claim is cut to this.
constexpr int64_t maxFramesPerByteCompressed = 1024;
constexpr int64_t maxFramesPerByteMp3 = 64;

bool isUsableRate (double rate)
{
    return rate >= minRate && rate <= maxSourceRate;
}

/** The most frames that `byteSize` bytes of this reader's format can really hold. */
int64_t framesTheStreamCanHold (const juce::AudioFormatReader& reader, int64_t byteSize)
{
    const juce::String format = reader.getFormatName();
    if (format == "WAV file" || format == "AIFF file")
    {
        const int64_t headerBytes = format == "WAV file" ? 44 : 54;
        const int64_t bytesPerFrame = std::max<int64_t> (1, ((int64_t) reader.numChannels * reader.bitsPerSample + 7) / 8);
        return std::max<int64_t> (0, byteSize - headerBytes) / bytesPerFrame;
    }
    if (format == "MP3 file")
        return byteSize * maxFramesPerByteMp3;
    return byteSize * maxFramesPerByteCompressed;
}

/** Whether the reader's description is one we can read safely: known channel count and, for
    the uncompressed formats, a sample size their readers convert. */
bool isSaneReader (const juce::AudioFormatReader& reader)
{
    if (reader.numChannels < 1 || reader.numChannels > maxFileChannels)
        return false;
    const juce::String format = reader.getFormatName();
    if (format == "WAV file" || format == "AIFF file")
    {
        const auto bits = reader.bitsPerSample;
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }
    return true;
}

/** Reads frames 0..used-1 of the reader's first one or two channels. Null on allocation
    failure; `readOk` false when the reader reports an error. */
std::unique_ptr<juce::AudioBuffer<float>> readFrames (juce::AudioFormatReader& reader, int used, bool& readOk)
{
    readOk = false;
    const int channels = (int) std::min<unsigned int> (reader.numChannels, 2u);
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    try
    {
        buffer = std::make_unique<juce::AudioBuffer<float>> (channels, used);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    buffer->clear();
    readOk = reader.read (buffer->getArrayOfWritePointers(), channels, 0, used);
    return buffer;
}

void replaceNonFinite (std::vector<float>& v)
{
    for (auto& x : v)
        if (! std::isfinite (x))
            x = 0.0f;
}

/** The first `used` frames of one source channel, with NaN and infinite values silenced so
    that a single bad value cannot spread through the resampling kernel. */
const float* cleanChannel (const juce::AudioBuffer<float>& buffer, int channel, int used, std::vector<float>& scratch)
{
    const float* data = buffer.getReadPointer (channel);
    const bool clean = std::all_of (data, data + used, [] (float x) { return std::isfinite (x); });
    if (clean)
        return data;
    scratch.assign (data, data + used);
    replaceNonFinite (scratch);
    return scratch.data();
}

std::shared_ptr<SampleData> makeSample (const juce::AudioBuffer<float>& buffer, double sourceRate, double hostRate,
                                        double bpm, const juce::String& name, bool keepFlac)
{
    const int channels = buffer.getNumChannels();
    const int available = buffer.getNumSamples();
    if (channels < 1 || available < 8 || ! isUsableRate (sourceRate) || ! isUsableRate (hostRate))
        return nullptr;

    auto sample = std::make_shared<SampleData>();
    sample->name = name;
    sample->sourceRate = sourceRate;
    sample->rate = hostRate;

    const int used = (int) std::min (sourceRate * maxSourceSeconds, (double) available);
    {
        std::vector<float> scratch;
        resampleChannel (cleanChannel (buffer, 0, used, scratch), used, sourceRate, hostRate, sample->left);
        if (channels >= 2)
            resampleChannel (cleanChannel (buffer, 1, used, scratch), used, sourceRate, hostRate, sample->right);
        else
            sample->right = sample->left;
    }

    const size_t frames = std::min (sample->left.size(), sample->right.size());
    sample->left.resize (frames);
    sample->right.resize (frames);
    sample->frames = (int32_t) frames;
    replaceNonFinite (sample->left);
    replaceNonFinite (sample->right);
    if (sample->frames < 8)
        return nullptr;

    analyseSample (*sample, bpm);

    if (keepFlac && used <= sourceRate * flacCopySeconds)
    {
        const int copyChannels = std::min (channels, 2);
        juce::AudioBuffer<float> source (copyChannels, used);
        for (int c = 0; c < copyChannels; ++c)
        {
            if (buffer.hasBeenCleared())
                source.clear (c, 0, used);
            else
                source.copyFrom (c, 0, buffer, c, 0, used);
            auto* data = source.getWritePointer (c);
            for (int i = 0; i < used; ++i)
                if (! std::isfinite (data[i]))
                    data[i] = 0.0f;
        }
        sample->flacCopy = encodeFlac (source, sourceRate);
    }
    return sample;
}
} // namespace

std::shared_ptr<SampleData> createSampleData (const juce::AudioBuffer<float>& buffer, double sourceRate,
                                              double hostRate, double bpm, const juce::String& name,
                                              bool keepFlac)
{
    try
    {
        return makeSample (buffer, sourceRate, hostRate, bpm, name, keepFlac);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::shared_ptr<SampleData> decodeSampleFile (const juce::File& file, double hostRate, double bpm,
                                              juce::String& message, const std::function<bool()>& cancelled)
{
    const juce::String fileName = file.getFileName();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || ! (reader->sampleRate > 0.0))
    {
        message = "Cannot read " + fileName;
        return nullptr;
    }

    // A header may claim anything: refuse absurd rates and channel counts, and never read more
    // frames than the file can actually hold.
    if (reader->sampleRate > maxSourceRate || ! isSaneReader (*reader))
    {
        message = "Cannot use " + fileName;
        return nullptr;
    }

    const int64_t twoMinutes = (int64_t) (reader->sampleRate * maxSourceSeconds);
    const int64_t claimed = std::max<int64_t> (0, reader->lengthInSamples);
    const int64_t present = std::min (claimed, framesTheStreamCanHold (*reader, file.getSize()));
    const int used = (int) std::min (twoMinutes, present);
    if (used < 16)
    {
        message = fileName + " is empty.";
        return nullptr;
    }

    bool readOk = false;
    auto buffer = readFrames (*reader, used, readOk);
    if (buffer == nullptr)
    {
        message = "Cannot use " + fileName;
        return nullptr;
    }
    if (! readOk)
    {
        message = "Cannot decode " + fileName;
        return nullptr;
    }

    auto sample = createSampleData (*buffer, reader->sampleRate, hostRate, bpm, file.getFileNameWithoutExtension(), true);
    buffer.reset();
    reader.reset();
    if (sample == nullptr)
    {
        message = "Cannot use " + fileName;
        return nullptr;
    }
    if (sample->peak < 0.000001f)
    {
        message = fileName + " is silent.";
        return nullptr;
    }

    const auto bank = buildShiftBank (*sample, cancelled);
    if (bank == ShiftBankOutcome::cancelled)
        return nullptr;

    sample->path = file.getFullPathName();
    sample->hash = juce::MD5 (file).toHexString();

    if (bank == ShiftBankOutcome::failed)
        message = "Cannot use " + fileName;
    else if (present > twoMinutes)
        message = "Only the first 2 minutes of " + fileName + " are used.";
    return sample;
}

std::shared_ptr<SampleData> decodeEmbeddedAudio (const juce::MemoryBlock& block, double hostRate, double bpm,
                                                 const juce::String& name, const std::function<bool()>& cancelled)
{
    if (block.getSize() <= 31)
        return nullptr;

    try
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (block, false), true));
        if (reader == nullptr || reader->lengthInSamples < 8)
            return nullptr;
        if (! (reader->sampleRate > 0.0) || reader->sampleRate > maxSourceRate || ! isSaneReader (*reader))
            return nullptr;

        const int64_t twoMinutes = (int64_t) (reader->sampleRate * maxSourceSeconds);
        const int64_t present = std::min ((int64_t) reader->lengthInSamples, framesTheStreamCanHold (*reader, (int64_t) block.getSize()));
        const int used = (int) std::min (twoMinutes, present);
        if (used < 8)
            return nullptr;

        bool readOk = false;
        auto buffer = readFrames (*reader, used, readOk);
        if (buffer == nullptr || ! readOk)
            return nullptr;

        auto sample = createSampleData (*buffer, reader->sampleRate, hostRate, bpm, name, false);
        if (sample == nullptr)
            return nullptr;
        buffer.reset();
        reader.reset();
        if (buildShiftBank (*sample, cancelled) == ShiftBankOutcome::cancelled)
            return nullptr;
        sample->flacCopy = block;
        return sample;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace pliven
