#include "StoredSampleFile.h"

#include "PlivenProcessor.h"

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
} // namespace pliven
