#include "StoredSampleFile.h"

#include "PlivenProcessor.h"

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

/** True when an embedded compressed copy is one the loader could have made: a FLAC stream whose
    header declares a sample rate and at most 30 s of audio (copies are made only of sources up
    to 30 s). A header that lies about its length would otherwise make the restore decode and
    analyse up to two minutes of nothing from a few bytes. */
bool plausibleCompressedCopy (const juce::MemoryBlock& block)
{
    // "fLaC", a metadata block header, then the 34 bytes of STREAMINFO.
    if (block.getSize() < 42)
        return false;
    const auto* b = static_cast<const uint8_t*> (block.getData());
    if (std::memcmp (b, "fLaC", 4) != 0 || (b[4] & 0x7f) != 0)
        return false;
    if ((((uint32_t) b[5] << 16) | ((uint32_t) b[6] << 8) | b[7]) < 34)
        return false;

    const uint8_t* info = b + 8;
    const uint32_t rate = ((uint32_t) info[10] << 12) | ((uint32_t) info[11] << 4) | ((uint32_t) info[12] >> 4);
    const uint64_t frames = ((uint64_t) (info[13] & 0x0f) << 32) | ((uint64_t) info[14] << 24) | ((uint64_t) info[15] << 16)
                            | ((uint64_t) info[16] << 8) | (uint64_t) info[17];
    return rate > 0 && frames > 0 && frames <= (uint64_t) rate * 30 + 1;
}

/** The PROGRAM element with every implausible embedded copy left out (the layer is then found
    through the sample cache or its file, or restored as a missing file). */
juce::ValueTree withPlausibleCopies (const juce::ValueTree& program)
{
    static const juce::Identifier idLayer ("LAYER"), idAudio ("audio");
    auto result = program;
    for (int i = 0; i < program.getNumChildren(); ++i)
    {
        const auto layer = program.getChild (i);
        const auto* audio = layer.getPropertyPointer (idAudio);
        if (! layer.hasType (idLayer) || audio == nullptr || ! audio->isBinaryData() || plausibleCompressedCopy (*audio->getBinaryData()))
            continue;
        if (result == program)
            result = program.createCopy();
        result.getChild (i).removeProperty (idAudio, nullptr);
    }
    return result;
}
} // namespace pliven
