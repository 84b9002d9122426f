#include "LoadJob.h"
#include "StoredSampleFile.h"

#include "SampleData.h"
#include "SampleDecoding.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <exception>

namespace pliven
{
namespace
{
/** Reads through to a file stream until the job is asked to exit, then reports the end. */
class ExitAwareStream : public juce::InputStream
{
public:
    ExitAwareStream (juce::InputStream& sourceStream, juce::ThreadPoolJob* owner)
        : source (sourceStream), job (owner) {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return exiting() || source.isExhausted(); }
    int read (void* dest, int numBytes) override { return exiting() ? 0 : source.read (dest, numBytes); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 pos) override { return source.setPosition (pos); }

private:
    bool exiting() const { return job != nullptr && job->shouldExit(); }

    juce::InputStream& source;
    juce::ThreadPoolJob* job;
};
} // namespace

LoadJob::LoadJob (Request r, std::shared_ptr<SampleCache> c, std::shared_ptr<LoadInbox> i)
    : juce::ThreadPoolJob ("Load sample"), request (std::move (r)), cache (std::move (c)), inbox (std::move (i))
{
}

LoadJob::~LoadJob()
{
    // Also runs for a job removed from the queue before it started.
    inbox->pending.fetch_sub (1);
}

juce::String LoadJob::fileHash (const juce::File& file, juce::ThreadPoolJob* job)
{
    // A FIFO or a device would block the thread that opens it (and the destructor, which waits
    // for the pool's jobs), so only a regular file is opened, here and in decodeSafely.
    if (! isRegularFile (file))
        return juce::MD5().toHexString();

    juce::FileInputStream fileStream (file);
    if (! fileStream.openedOk())
        return juce::MD5().toHexString();

    juce::BufferedInputStream buffered (fileStream, 1 << 16);
    ExitAwareStream stream (buffered, job);
    return juce::MD5 (stream).toHexString();
}

std::shared_ptr<SampleData> LoadJob::decodeSafely (const juce::File& file, double rate, double tempo,
                                                   juce::String& message, const SampleAnalysed& analysed)
{
    if (isRegularFile (file))
    {
        try
        {
            return decodeSampleFile (file, rate, tempo, message, analysed);
        }
        catch (...)
        {
        }
    }
    message = "Cannot read " + file.getFileName();
    return {};
}

std::shared_ptr<SampleData> LoadJob::decodeEmbeddedSafely (const juce::MemoryBlock& copy, double rate, double tempo,
                                                           const juce::String& name, juce::String& message)
{
    try
    {
        return decodeEmbeddedAudio (copy, rate, tempo, name);
    }
    catch (...)
    {
    }
    message = "Cannot read " + name;
    return {};
}

std::shared_ptr<SampleData> LoadJob::recreate (const SampleData& old, double rate, double tempo,
                                               SampleCache& cache, juce::String& message)
{
    tempo = std::isfinite (tempo) ? juce::jmax (20.0, tempo) : 20.0;
    std::shared_ptr<SampleData> made = cache.lookup (old.hash, rate);
    if (made != nullptr)
        return made;

    if (old.flacCopy.getSize() > 0)
    {
        juce::String copyMessage; // the file below may still work; its message is the one that counts
        made = decodeEmbeddedSafely (old.flacCopy, rate, tempo, old.name, copyMessage);
        if (made != nullptr)
        {
            made->hash = old.hash;
            made->path = old.path;
        }
    }

    // The path may come from a restored state, so only a regular audio file is ever opened.
    if (made == nullptr && isOpenableSampleFile (old.path))
        made = decodeSafely (juce::File (old.path), rate, tempo, message);

    if (made != nullptr && made->hash.isNotEmpty())
        cache.insert (made);
    return made;
}

juce::ThreadPoolJob::JobStatus LoadJob::runJob()
{
    if (shouldExit())
        return jobHasFinished;

    // The rate the processor is prepared for when the job starts, not when it was queued.
    const double rate = cache->rate();
    std::shared_ptr<SampleData> sample;
    juce::String message;

    if (request.recreateFrom != nullptr)
    {
        sample = recreate (*request.recreateFrom, rate, request.tempo, *cache, message);
        if (sample == nullptr && message.isEmpty())
            message = "Cannot read " + request.recreateFrom->name;
    }
    else
    {
        const auto hash = fileHash (request.file, this);
        if (shouldExit())
            return jobHasFinished;

        sample = cache->lookup (hash, rate);
        if (sample != nullptr)
            startBank (sample);
        else
            sample = decodeSafely (request.file, rate, request.tempo, message,
                                   [this] (const std::shared_ptr<SampleData>& analysed) { startBank (analysed); });
    }

    if (shouldExit())
        return jobHasFinished;
    if (sample == nullptr)
        bank = nullptr; // the decoder failed after the analysis

    inbox->add ({ request.slot, request.generation, std::move (sample), message, std::move (bank) });
    return jobHasFinished;
}

void LoadJob::startBank (const std::shared_ptr<SampleData>& sample)
{
    // The copies take seconds; started here they need not wait for the FLAC copy, the hash and
    // the service routine that applies the sample.
    if (request.renderBank)
        bank = bankRenderer->render (sample);
}
} // namespace pliven
