#include "AtomicFileWrite.h"

namespace pliven
{
bool replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    if (target.isDirectory() || target.getParentDirectory().createDirectory().failed())
        return false;

    // The framework's own replaceWithData ignores a failed write and would move a truncated
    // file over the target, so the stream's status is checked before the rename. The temporary
    // file is hidden and does not keep the target's extension: one a crash leaves behind is
    // never listed as a preset.
    const auto unique = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    juce::TemporaryFile temporary (target, target.getSiblingFile ("." + target.getFileName() + "." + unique + ".tmp"));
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
