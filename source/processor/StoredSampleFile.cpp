#include "StoredSampleFile.h"

#include "PlivenProcessor.h"
#include "SampleDecoding.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace pliven
{
bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    const std::filesystem::path path (file.getFullPathName().toWideCharPointer());
   #else
    const std::filesystem::path path (file.getFullPathName().toStdString());
   #endif
    std::error_code error;
    return std::filesystem::is_regular_file (path, error) && ! error;
}

bool isOpenableSampleFile (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    return PlivenProcessor::isAudioFile (file) && isRegularFile (file);
}

namespace
{
const juce::Identifier idLayer ("LAYER"), idAudio ("audio");

/** The frame count the STREAMINFO header of a compressed copy declares, when the copy is one the
    loader could have made: a FLAC stream with a sample rate and at most 30 s of audio (copies
    are made only of sources up to 30 s). 0 for anything else. */
uint64_t plausibleCopyFrames (const juce::MemoryBlock& block)
{
    // "fLaC", a metadata block header, then the 34 bytes of STREAMINFO.
    if (block.getSize() < 42)
        return 0;
    const auto* b = static_cast<const uint8_t*> (block.getData());
    if (std::memcmp (b, "fLaC", 4) != 0 || (b[4] & 0x7f) != 0)
        return 0;
    if ((((uint32_t) b[5] << 16) | ((uint32_t) b[6] << 8) | b[7]) < 34)
        return 0;

    const uint8_t* info = b + 8;
    const uint32_t rate = ((uint32_t) info[10] << 12) | ((uint32_t) info[11] << 4) | ((uint32_t) info[12] >> 4);
    const uint64_t frames = ((uint64_t) (info[13] & 0x0f) << 32) | ((uint64_t) info[14] << 24) | ((uint64_t) info[15] << 16)
                            | ((uint64_t) info[16] << 8) | (uint64_t) info[17];
    return rate > 0 && frames <= (uint64_t) rate * 30 + 1 ? frames : 0;
}

const juce::MemoryBlock* embeddedCopy (const juce::ValueTree& layer)
{
    const auto* audio = layer.getPropertyPointer (idAudio);
    return layer.hasType (idLayer) && audio != nullptr ? audio->getBinaryData() : nullptr;
}
} // namespace

bool plausibleCompressedCopy (const juce::MemoryBlock& block)
{
    return plausibleCopyFrames (block) > 0;
}

juce::ValueTree withPlausibleCopies (const juce::ValueTree& program)
{
    // Decoding costs in proportion to the frames decoded: the copies of one program share one
    // budget for the bytes they bring, taken in slot order.
    int64_t copyBytes = 0;
    for (const auto& layer : program)
        if (const auto* copy = embeddedCopy (layer))
            copyBytes += (int64_t) copy->getSize();
    auto budget = (uint64_t) decodeBudgetFrames (copyBytes);

    auto result = program;
    for (int i = 0; i < program.getNumChildren(); ++i)
    {
        const auto* copy = embeddedCopy (program.getChild (i));
        if (copy == nullptr)
            continue;
        const uint64_t frames = plausibleCopyFrames (*copy);
        if (frames > 0 && frames <= budget)
        {
            budget -= frames;
            continue;
        }
        if (result == program)
            result = program.createCopy();
        result.getChild (i).removeProperty (idAudio, nullptr);
    }
    return result;
}
} // namespace pliven
