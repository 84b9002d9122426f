#include "SampleDecoding.h"

#include "ChunkGuard.h"
#include "FlacCopy.h"
#include "FlacLength.h"
#include "Resampler.h"
#include "SampleAnalysis.h"
#include "ShiftBank.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <memory>

namespace pliven
{
namespace
{
constexpr double maxSourceSeconds = 120.0; // at most two minutes of any source are read
constexpr double flacCopySeconds = 30.0;   // sources up to 30 s keep a FLAC copy
constexpr double minRate = 4000.0;
constexpr int maxFileChannels = 64;

// MP3 frames hold 576 or 1152 frames in at least 72 bytes: a header claiming more is lying.
constexpr int64_t maxFramesPerByteMp3 = 64;
constexpr int64_t budgetFloorFrames = 150 * 48000;
constexpr int64_t budgetFramesPerByte = 6;

bool isUsableRate (double rate)
{
    return rate >= minRate && rate <= maxSourceRate;
}

/** The most frames that `byteSize` bytes of this reader's format can hold, within the budget. */
int64_t framesTheStreamCanHold (const juce::AudioFormatReader& reader, int64_t byteSize)
{
    const juce::String format = reader.getFormatName();
    int64_t held = decodeBudgetFrames (byteSize);
    if (format == "WAV file" || format == "AIFF file")
    {
        const int64_t headerBytes = format == "WAV file" ? 44 : 54;
        const int64_t bytesPerFrame = std::max<int64_t> (1, ((int64_t) reader.numChannels * reader.bitsPerSample + 7) / 8);
        held = std::min (held, std::max<int64_t> (0, byteSize - headerBytes) / bytesPerFrame);
    }
    else if (format == "MP3 file")
    {
        held = std::min (held, byteSize * maxFramesPerByteMp3);
    }
    return held;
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

/** A FLAC reader on the stream; one whose header leaves the length unknown, or claims more than
    the stream holds, is given the length its last frames show, so the reader never decodes the
    whole stream just to count it nor pads a cut stream with silence. */
juce::AudioFormatReader* createFlacReader (std::unique_ptr<juce::InputStream> stream)
{
    if (const auto length = correctedFlacLength (*stream); length >= 0)
        stream = std::make_unique<DeclaredFlacLengthStream> (std::move (stream), length);
    juce::FlacAudioFormat flac;
    return flac.createReaderFor (stream.release(), true);
}

/** The reader of the first format whose extension fits and that opens the file. */
juce::AudioFormatReader* createReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr || dynamic_cast<juce::FlacAudioFormat*> (format) == nullptr)
        return formats.createReaderFor (file);
    auto stream = file.createInputStream();
    return stream != nullptr ? createFlacReader (std::move (stream)) : nullptr;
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

/** The FLAC copy of the first `used` frames of the source's first one or two channels, with
    NaN and infinite values silenced; empty for a source of more than 30 s. */
juce::MemoryBlock flacCopyOf (const juce::AudioBuffer<float>& buffer, int used, double sourceRate)
{
    if (used > sourceRate * flacCopySeconds)
        return {};
    const int copyChannels = std::min (buffer.getNumChannels(), 2);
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
    return encodeFlac (source, sourceRate);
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
        // The right channel resamples on a thread of its own: 30 s of 44.1 kHz cost about 0.15 s
        // of a core per channel, and the bank waits for them.
        std::vector<float> scratchLeft, scratchRight;
        std::future<void> right;
        if (channels >= 2)
            right = std::async (std::launch::async | std::launch::deferred, [&]
            {
                resampleChannel (cleanChannel (buffer, 1, used, scratchRight), used, sourceRate, hostRate, sample->right);
            });
        resampleChannel (cleanChannel (buffer, 0, used, scratchLeft), used, sourceRate, hostRate, sample->left);
        if (right.valid())
            right.get();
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

    if (keepFlac)
        sample->flacCopy = flacCopyOf (buffer, used, sourceRate);
    return sample;
}
} // namespace

int64_t decodeBudgetFrames (int64_t inputBytes)
{
    const int64_t bytes = std::clamp<int64_t> (inputBytes, 0, std::numeric_limits<int64_t>::max() / budgetFramesPerByte);
    return std::max (budgetFloorFrames, bytes * budgetFramesPerByte);
}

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
                                              juce::String& message, const SampleAnalysed& analysed)
{
    const juce::String fileName = file.getFileName();

    // The framework's readers trust the chunk sizes of a header; a lying one never reaches them.
    if (! audioChunksFit (file))
    {
        message = "Cannot use " + fileName;
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (createReader (formats, file));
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

    const double sourceRate = reader->sampleRate;
    reader.reset();
    auto sample = createSampleData (*buffer, sourceRate, hostRate, bpm, file.getFileNameWithoutExtension(), false);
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
    preferSliceForTonalLoops (*sample);

    // The audio and the analysis are final: whatever waits for them (a bank) need not also
    // wait for the FLAC copy and the hash.
    if (analysed)
        analysed (sample);
    try
    {
        sample->flacCopy = flacCopyOf (*buffer, used, sourceRate);
    }
    catch (const std::bad_alloc&)
    {
        // The sample plays without a copy; a saved session then refers to its file.
    }
    buffer.reset();
    sample->path = file.getFullPathName();
    sample->hash = juce::MD5 (file).toHexString();

    if (present > twoMinutes)
        message = "Only the first 2 minutes of " + fileName + " are used.";
    return sample;
}

std::shared_ptr<SampleData> decodeEmbeddedAudio (const juce::MemoryBlock& block, double hostRate, double bpm,
                                                 const juce::String& name)
{
    if (block.getSize() <= 31)
        return nullptr;

    try
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (block, false);
        if (! audioChunksFit (*stream))
            return nullptr;

        std::unique_ptr<juce::AudioFormatReader> reader (createFlacReader (std::move (stream)));
        if (reader == nullptr || reader->lengthInSamples < 8)
            return nullptr;
        if (! (reader->sampleRate > 0.0) || reader->sampleRate > maxSourceRate || ! isSaneReader (*reader))
            return nullptr;

        if (reader->lengthInSamples > framesTheStreamCanHold (*reader, (int64_t) block.getSize()))
            return nullptr;
        const int64_t twoMinutes = (int64_t) (reader->sampleRate * maxSourceSeconds);
        const int used = (int) std::min (twoMinutes, (int64_t) reader->lengthInSamples);
        if (used < 8)
            return nullptr;

        bool readOk = false;
        auto buffer = readFrames (*reader, used, readOk);
        if (buffer == nullptr || ! readOk)
            return nullptr;

        auto sample = createSampleData (*buffer, reader->sampleRate, hostRate, bpm, name, false);
        if (sample == nullptr)
            return nullptr;
        sample->flacCopy = block;
        preferSliceForTonalLoops (*sample);
        return sample;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace pliven
