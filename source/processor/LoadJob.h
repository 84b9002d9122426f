#pragma once

#include "LoadResult.h"
#include "SampleCache.h"
#include "SampleDecoding.h"
#include "ShiftBankRenderer.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace pliven
{
struct SampleData;

/** One file load on the processor's worker pool: hashes the file, looks the hash up in the
    sample cache and otherwise decodes and analyses the file, then leaves a LoadResult in the
    inbox. The job may instead re-create a finished sample at the rate the processor is prepared
    for now (a load that was made for an older rate). A file's pitch-shift bank starts rendering
    (ShiftBankRenderer) as soon as the file is analysed, before the result is even applied, and
    goes on while the sample already plays.

    The job holds the cache and the inbox by shared ownership and captures everything else by
    value, so it never reaches into the processor. It checks its exit flag between steps and
    while hashing, and leaves no result once asked to exit. */
class LoadJob : public juce::ThreadPoolJob
{
public:
    struct Request
    {
        int slot = 0;
        int generation = 0;
        juce::File file;                           // the file to load (unused when recreating)
        std::shared_ptr<SampleData> recreateFrom;  // set: re-create this sample instead
        double tempo = 120.0;                      // tempo to analyse against, at least 20
        bool renderBank = false;                   // start the file's bank (a sound layer's load)
    };

    LoadJob (Request request, std::shared_ptr<SampleCache> cache, std::shared_ptr<LoadInbox> inbox);
    ~LoadJob() override;

    JobStatus runJob() override;

    /** The MD5 of the whole file as 32 lower-case hex digits. With a job given, hashing stops
        early (giving a useless hash) once the job is asked to exit. */
    static juce::String fileHash (const juce::File& file, juce::ThreadPoolJob* job = nullptr);

    /** The same sample made for another rate: from the cache, else from its embedded copy (given
        the old hash and path), else by decoding its file again; null when none of them works.
        A sample so made that has a hash is entered into the cache. */
    static std::shared_ptr<SampleData> recreate (const SampleData& old, double rate, double tempo,
                                                 SampleCache& cache, juce::String& message);

    /** Decodes a regular file, turning anything else and any exception of the decoder into a
        failure with "Cannot read ". `analysed` as decodeSampleFile calls it. */
    static std::shared_ptr<SampleData> decodeSafely (const juce::File& file, double rate, double tempo,
                                                     juce::String& message, const SampleAnalysed& analysed = {});

    /** Decodes an embedded compressed copy, turning any exception of the decoder into a failure
        with "Cannot read " and the sample's name. */
    static std::shared_ptr<SampleData> decodeEmbeddedSafely (const juce::MemoryBlock& copy, double rate, double tempo,
                                                             const juce::String& name, juce::String& message);

private:
    void startBank (const std::shared_ptr<SampleData>& sample);

    Request request;
    std::shared_ptr<SampleCache> cache;
    std::shared_ptr<LoadInbox> inbox;
    juce::SharedResourcePointer<ShiftBankRenderer> bankRenderer;
    std::shared_ptr<ShiftBankRenderer::Handle> bank;

    JUCE_DECLARE_NON_COPYABLE (LoadJob)
};
} // namespace pliven
