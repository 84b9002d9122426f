#include "AtomicFileWrite.h"

namespace pliven
{
bool replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    if (target.isDirectory() || target.getParentDirectory().createDirectory().failed())
        return false;

    // The framework's own replaceWithData ignores a failed write and would move a truncated
    // file over the target, so the stream's status is checked before the rename.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace pliven
