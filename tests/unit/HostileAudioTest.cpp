// Hostile audio files and sessions: chunk sizes that lie, and compressed streams that claim (or
// honestly hold) far more frames than their bytes suggest. Each fixture is the smallest file that
// shows the fault, built here. The crash cases run in a fresh copy of this program whose address
// space is held to 3 GiB, as a host near its memory limit (or Windows' commit limit) would be:
// there a reservation of what a lying chunk claims fails, and the framework's reader would then
// read through a null block.

#include "ChunkGuard.h"
#include "FlacCopy.h"
#include "FlacLength.h"
#include "HostileFiles.h"
#include "LoadJob.h"
#include "MidiImport.h"
#include "ProcessorTestKit.h"
#include "SampleData.h"
#include "SampleDecoding.h"
#include "SmfBuilder.h"
#include "StateTestKit.h"
#include "StoredSampleFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#if defined(__linux__)
 #include <sys/resource.h>
#endif

namespace hostileaudiotest
{

namespace
{
struct Named
{
    juce::String name;
    juce::MemoryBlock bytes;
};

/** Every lying chunk the framework's WAV and AIFF readers reserve memory for. */
std::vector<Named> lyingFiles()
{
    return { { "smpl.wav", pliventest::wavWithLyingChunk ("smpl") },
             { "inst.wav", pliventest::wavWithLyingChunk ("inst") },
             { "cue.wav", pliventest::wavWithLyingChunk ("cue ") },
             { "bext.wav", pliventest::wavWithLyingChunk ("bext") },
             { "rf64.wav", pliventest::rf64WithLyingChunk ("smpl") },
             { "inst.aiff", pliventest::aiffWithLyingChunk ("INST") } };
}

bool fitsInMemory (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream (bytes, false);
    return pliven::audioChunksFit (stream);
}

juce::MemoryBlock written (juce::AudioFormat& format, const juce::StringPairArray& metadata)
{
    juce::MemoryBlock block;
    auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 2, 16, metadata, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (slottest::clickTrain (48000.0, 0.5), 0, 24000);
    writer.reset();
    return block;
}

juce::MemoryBlock withBytes (juce::MemoryBlock block, size_t at, std::initializer_list<uint8_t> bytes)
{
    for (auto b : bytes)
        static_cast<uint8_t*> (block.getData())[at++] = b;
    return block;
}

juce::MemoryBlock appended (juce::MemoryBlock block, const juce::MemoryBlock& tail, bool fixRiffSize)
{
    block.append (tail.getData(), tail.getSize());
    if (fixRiffSize)
    {
        const auto riff = (uint32_t) block.getSize() - 8;
        block = withBytes (block, 4, { (uint8_t) riff, (uint8_t) (riff >> 8), (uint8_t) (riff >> 16), (uint8_t) (riff >> 24) });
    }
    return block;
}

juce::MemoryBlock chunk (const char* tag, uint32_t length, size_t bodyBytes)
{
    juce::MemoryOutputStream out;
    out.write (tag, 4);
    out.writeInt ((int) length);
    out.writeRepeatedByte (0, bodyBytes);
    return out.getMemoryBlock();
}

juce::File folderFor (const char* name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String (name) + "-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}

void capAddressSpace()
{
#if defined(__linux__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    const rlim_t cap = rlim_t (3) << 30;
    rlimit limit { cap, cap };
    setrlimit (RLIMIT_AS, &limit);
#endif
}

/** Runs `body` in a fresh copy of this program held to 3 GiB of address space; it passes when
    the body returns true (its complaints go to stderr) and nothing crashed. */
void expectUnderMemoryCap (const std::function<bool()>& body)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            capAddressSpace();
            std::fflush (stderr);
            std::_Exit (body() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

/** The same with a processor prepared at 48 kHz and a temporary folder, both gone afterwards. */
void expectProcessorUnderMemoryCap (const std::function<bool (PlivenProcessor&, const juce::File&)>& body)
{
    expectUnderMemoryCap ([&body]
    {
        const juce::ScopedJuceInitialiser_GUI init;
        const pliventest::ScopedConfigHome configHome;
        const auto folder = folderFor ("pliven-hostile");
        bool ok = false;
        {
            PlivenProcessor processor (0, 0);
            processor.prepareToPlay (48000.0, 512);
            ok = body (processor, folder);
        }
        folder.deleteRecursively();
        return ok;
    });
}

bool expectEqual (const juce::String& actual, const juce::String& expected, const char* what)
{
    if (actual == expected)
        return true;
    std::fprintf (stderr, "%s: \"%s\", expected \"%s\"\n", what, actual.toRawUTF8(), expected.toRawUTF8());
    return false;
}

} // namespace

//==============================================================================
TEST (ChunkGuard, RefusesLoadedChunksThatPassTheEndOrClaimTooMuch)
{
    for (const auto& file : lyingFiles())
    {
        EXPECT_FALSE (fitsInMemory (file.bytes)) << file.name;
        EXPECT_LE (file.bytes.getSize(), 96u) << file.name;
    }
    EXPECT_EQ (pliventest::wavWithLyingChunk ("smpl").getSize(), 56u);

    const auto wav = pliventest::tinyWav (4800);
    const auto bigSmpl = appended (wav, chunk ("smpl", (uint32_t) pliven::maxMetadataChunkBytes + 2, (size_t) pliven::maxMetadataChunkBytes + 2), true);
    const auto fairSmpl = appended (wav, chunk ("smpl", 60, 60), true);
    EXPECT_FALSE (fitsInMemory (bigSmpl)) << "a metadata chunk of more than 16 MiB, all of it present";
    EXPECT_TRUE (fitsInMemory (fairSmpl));
    EXPECT_FALSE (fitsInMemory (appended (wav, chunk ("LIST", 1000, 10), true)));
}

TEST (ChunkGuard, GenuineAndMerelyCutFilesPass)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::StringPairArray metadata;
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Start", "100");
    metadata.set ("Loop0End", "2000");
    metadata.set ("NumCuePoints", "2");
    metadata.set ("Cue0Identifier", "1");
    metadata.set ("Cue0Offset", "10");
    metadata.set ("Cue1Identifier", "2");
    metadata.set ("Cue1Offset", "200");
    metadata.set (juce::WavAudioFormat::bwavDescription, "a take");
    metadata.set (juce::WavAudioFormat::riffInfoTitle, "title");
    metadata.set ("MidiUnityNote", "60");

    const auto tiny = pliventest::tinyWav (4800);
    const auto withOddLastChunk = appended (tiny, chunk ("LIST", 5, 5), true); // no pad byte after it
    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "a canonical WAV", tiny },
        { "a WAV with loops, cues, broadcast and text chunks", written (wav, metadata) },
        { "an AIFF with loops and markers", written (aiff, metadata) },
        { "a FLAC copy", pliven::encodeFlac (slottest::clickTrain (48000.0, 0.5), 48000.0) },
        { "a WAV whose data was cut short", juce::MemoryBlock (tiny.getData(), 44 + 600) },
        { "a WAV cut inside its format chunk", juce::MemoryBlock (tiny.getData(), 20) },
        { "an unknown chunk past the end, where the reader stops", appended (tiny, chunk ("JUNK", 0xfffffff0u, 0), true) },
        { "an odd-length last chunk without its pad byte", withOddLastChunk },
        { "not a container at all", juce::MemoryBlock ("ID3 this is something else", 26) },
    };
    for (const auto& c : cases)
    {
        ASSERT_GT (c.bytes.getSize(), 0u) << c.what;
        EXPECT_TRUE (fitsInMemory (c.bytes)) << c.what;
    }

    // A FLAC metadata block running past the end is refused; the rest of the stream is not read.
    auto flac = pliven::encodeFlac (slottest::clickTrain (48000.0, 0.5), 48000.0);
    EXPECT_FALSE (fitsInMemory (withBytes (juce::MemoryBlock (flac.getData(), 30), 0, {}))) << "cut inside STREAMINFO";
    EXPECT_FALSE (fitsInMemory (withBytes (flac, 5, { 0xff, 0xff, 0xff })));
}

TEST (ChunkGuard, MidiChunksMustFitTheData)
{
    smf::Track track;
    track.note (0, 96, 1, 60, 100).end (96);
    const auto file = smf::file ({ track }, 96);
    EXPECT_TRUE (pliven::midiChunksFit (file.data(), file.size()));

    auto lying = file;
    lying[14 + 4] = 0x7f; // the track chunk's length now claims about 2 GB
    EXPECT_FALSE (pliven::midiChunksFit (lying.data(), lying.size()));

    smf::Bytes wrapped { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0 };
    wrapped.insert (wrapped.end(), lying.begin(), lying.end());
    EXPECT_FALSE (pliven::midiChunksFit (wrapped.data(), wrapped.size()));

    pliven::GuideClip clip;
    clip.name = "before";
    const auto result = pliven::importMidiData (lying.data(), lying.size(), "lying", clip);
    EXPECT_EQ (result.getErrorMessage(), "Cannot read Standard MIDI File.");
    EXPECT_EQ (clip.name, "before");
}

//==============================================================================
TEST (HostileFiles, TheDecoderRefusesEveryLyingChunkUnderAMemoryCap)
{
    expectUnderMemoryCap ([]
    {
        const auto folder = folderFor ("pliven-hostile-decode");
        bool ok = true;
        for (const auto& file : lyingFiles())
        {
            const auto f = folder.getChildFile (file.name);
            pliventest::writeBytes (f, file.bytes);
            juce::String message;
            ok = (pliven::decodeSampleFile (f, 48000.0, 120.0, message) == nullptr) && ok;
            ok = expectEqual (message, "Cannot use " + file.name, "decoding") && ok;
        }
        folder.deleteRecursively();
        return ok;
    });
}

// A file dropped on a layer, a session or preset that points at the file, and a sample
// re-created from its file after a change of rate: each reports the file as unusable or
// missing, and the plug-in keeps rendering.
TEST (HostileFiles, EveryPathThatOpensAFileSurvivesUnderAMemoryCap)
{
    expectProcessorUnderMemoryCap ([] (PlivenProcessor& processor, const juce::File& folder)
    {
        bool ok = true;
        const auto render = [&processor]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (int block = 0; block < 20; ++block)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
            }
        };

        for (const auto& file : lyingFiles())
        {
            const auto f = folder.getChildFile (file.name);
            pliventest::writeBytes (f, file.bytes);

            // Dropped on layer 2.
            processor.loadFile (1, f);
            while (processor.getPendingLoads() > 0)
                juce::Thread::sleep (2);
            processor.serviceNonRealtime();
            ok = expectEqual (processor.getStatus(), "Cannot use " + file.name, "drop") && ok;
            ok = (processor.copyLayer (1).sample == nullptr) && ok;
            render();

            // A session whose layer 1 points at it.
            juce::ValueTree layer ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", "hit" }, { "path", f.getFullPathName() } });
            statetest::restore (processor, statetest::blockOf (statetest::stateRoot (3, { juce::ValueTree ("PROGRAM", {}, { layer }) })));
            ok = expectEqual (processor.describeLayer (0), "Missing: " + file.name, "restore") && ok;
            render();

            // Re-created from its file at another rate.
            pliven::SampleData old;
            old.name = "hit";
            old.path = f.getFullPathName();
            old.hash = "0123456789abcdef0123456789abcdef";
            pliven::SampleCache cache;
            juce::String message;
            ok = (pliven::LoadJob::recreate (old, 44100.0, 120.0, cache, message) == nullptr) && ok;
            ok = expectEqual (message, "Cannot use " + file.name, "re-creation") && ok;
        }

        // A guide MIDI file whose track chunk lies.
        smf::Track track;
        track.note (0, 96, 1, 60, 100).end (96);
        auto midi = smf::file ({ track }, 96);
        midi[18] = 0x7f;
        const auto m = folder.getChildFile ("lying.mid");
        m.replaceWithData (midi.data(), midi.size());
        ok = ! processor.loadGuide (m) && ok;
        ok = expectEqual (processor.getStatus(), "Cannot read Standard MIDI File.", "guide") && ok;
        render();
        return ok;
    });
}

// The processor's own re-creation after a change of rate: a sample over 30 s keeps no copy, so
// it is decoded again from its file, which has meanwhile been replaced by a lying one.
TEST (HostileFiles, ARateChangeReadingAReplacedFileLeavesTheLayerMissing)
{
    expectProcessorUnderMemoryCap ([] (PlivenProcessor& processor, const juce::File& folder)
    {
        const auto f = folder.getChildFile ("long.wav");
        bool ok = pliventest::writeFloatWav (f, slottest::clickTrain (48000.0, 31.0), 48000.0);
        ok = processor.loadFileSync (0, f) && ok;
        ok = (processor.copyLayer (0).sample != nullptr && processor.copyLayer (0).sample->flacCopy.isEmpty()) && ok;

        pliventest::writeBytes (f, pliventest::wavWithLyingChunk ("smpl"));
        processor.prepareToPlay (44100.0, 512);
        const auto layer = processor.copyLayer (0);
        ok = (layer.sample == nullptr && layer.source == 1) && ok;
        ok = expectEqual (processor.describeLayer (0), "Missing: long.wav", "re-created layer") && ok;
        return ok;
    });
}

//==============================================================================
// What decoding may cost: source frames, bounded by the bytes that bring them.

TEST (DecodeBudget, AFloorOfFiveCopiesAtFortyEightKilohertzThenSixFramesPerByte)
{
    struct Case { int64_t bytes; int64_t frames; };
    for (const auto [bytes, frames] : { Case { -5, 7200000 }, Case { 0, 7200000 }, Case { 106000, 7200000 },
                                        Case { 1200000, 7200000 }, Case { 1200001, 7200006 }, Case { 10000000, 60000000 } })
        EXPECT_EQ (pliven::decodeBudgetFrames (bytes), frames) << bytes;
}

TEST (HostileFlac, AStreamOfConstantBlocksReadsNoMoreThanItsBudget)
{
    const auto folder = folderFor ("pliven-hostile-flac");
    const double hostRate = 48000.0;
    struct Case { const char* name; uint32_t rate; uint64_t frames; uint64_t claimed; int64_t expectedFrames; bool copyRefused; };
    const Case cases[] = {
        // Two seconds at 768 kHz claiming 2^36 frames: the last frame shows the real length.
        { "liar.flac", 768000, 768000 * 2, (uint64_t (1) << 36) - 1, 96000, false },
        // Honestly ten seconds at 768 kHz in a few kilobytes: also cut to the budget.
        { "dense.flac", 768000, 768000 * 10, 0, 7200000 / 16, true },
        // Two honest minutes at 48 kHz in a few kilobytes load whole.
        { "quiet.flac", 48000, 48000 * 120, 0, 48000 * 120, false },
    };
    for (const auto& c : cases)
    {
        const auto bytes = pliventest::constantFlac (c.rate, c.frames, 65535, c.claimed);
        ASSERT_GT (bytes.getSize(), 0u) << c.name;
        EXPECT_LT (bytes.getSize(), 8000u) << c.name;
        const auto f = folder.getChildFile (c.name);
        pliventest::writeBytes (f, bytes);

        juce::String message;
        const auto sample = pliven::decodeSampleFile (f, hostRate, 120.0, message);
        ASSERT_NE (sample, nullptr) << c.name << ": " << message;
        EXPECT_NEAR (sample->frames, c.expectedFrames, 1) << c.name;
        EXPECT_EQ (message, "") << c.name;

        // A copy is exact: one that claims more than its budget is refused, never cut.
        const auto copy = pliven::decodeEmbeddedAudio (bytes, hostRate, 120.0, "copy");
        EXPECT_EQ (copy == nullptr, c.copyRefused) << c.name;
    }
    folder.deleteRecursively();
}

class HostileSession : public slottest::ProcessorTest
{
protected:
    static juce::ValueTree copyLayer (const juce::MemoryBlock& copy, const juce::String& name)
    {
        return juce::ValueTree ("LAYER", { { "source", 1 }, { "builtin", -1 }, { "name", name }, { "hash", "copy-" + name },
                                          { "path", "/nowhere/" + name + ".wav" }, { "audio", juce::var (copy) } });
    }

    /** A session whose first `layers` slots hold the copy, named prefix1, prefix2, ... */
    static juce::MemoryBlock sessionOf (const juce::MemoryBlock& copy, int layers, const juce::String& prefix = "copy")
    {
        juce::ValueTree program ("PROGRAM");
        for (int slot = 0; slot < layers; ++slot)
            program.appendChild (copyLayer (copy, prefix + juce::String (slot + 1)), nullptr);
        return statetest::blockOf (statetest::stateRoot (3, { program }));
    }
};

// Four copies that are honestly 30 s each at 768 kHz fit in a session under 1 MB; decoding them
// would take tens of seconds and most of a gigabyte, so they are left out and the layers are
// restored as missing files.
TEST_F (HostileSession, FourThirtySecondCopiesAt768kHzAreLeftOut)
{
    const auto copy = pliventest::constantFlac (768000, 768000ull * 30, 4096);
    ASSERT_TRUE (pliven::plausibleCompressedCopy (copy));
    const auto session = sessionOf (copy, 4);
    ASSERT_LT (session.getSize(), (size_t) 1 << 20);

    processor->setStatus ("before");
    statetest::restore (*processor, session);
    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_EQ (layer (slot).sample, nullptr) << slot;
        EXPECT_EQ (processor->describeLayer (slot), "Missing: copy" + juce::String (slot + 1) + ".wav");
    }
    EXPECT_EQ (processor->getStatus(), "before");
}

// Five sparse 30 s copies at 48 kHz (a few clicks in silence, so many frames per byte) and
// copies of real audio at 96 kHz restore whole, as they always did.
TEST_F (HostileSession, GenuineSessionsRestoreEveryCopy)
{
    const auto sparse = pliven::encodeFlac (slottest::clickTrain (48000.0, 30.0, 40.0), 48000.0);
    const auto session = sessionOf (sparse, 5);
    EXPECT_GT (30.0 * 48000.0 * 5 / (double) session.getSize(), 6.0) << "the copies pack more than six frames into a byte";
    statetest::restore (*processor, session);
    for (int slot = 0; slot < 5; ++slot)
    {
        ASSERT_NE (layer (slot).sample, nullptr) << slot;
        EXPECT_EQ (layer (slot).sample->frames, 30 * 48000) << slot;
    }

    auto noise = pliventest::makeNoise (2, 96000 * 20, 7, 0.3f);
    const auto dense = pliven::encodeFlac (noise, 96000.0);
    statetest::restore (*processor, sessionOf (dense, 2, "dense"));
    for (int slot = 0; slot < 2; ++slot)
    {
        ASSERT_NE (layer (slot).sample, nullptr) << slot;
        EXPECT_EQ (layer (slot).sample->frames, 20 * 48000) << slot;
    }
}

//==============================================================================
// A FLAC stream may leave its length unknown (a stream written to a pipe); the framework's
// reader would then decode all of it just to count the frames.

namespace
{
juce::MemoryBlock withUnknownLength (juce::MemoryBlock flac)
{
    auto* b = static_cast<uint8_t*> (flac.getData());
    b[21] &= 0xf0;
    b[22] = b[23] = b[24] = b[25] = 0;
    return flac;
}

int64_t correctedLength (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream (bytes, false);
    return pliven::correctedFlacLength (stream);
}
} // namespace

TEST (FlacLength, AnUnknownOrOverstatedLengthIsReadFromTheLastFrames)
{
    struct Case { const char* what; juce::MemoryBlock bytes; int64_t length; };
    const Case cases[] = {
        { "many frames", withUnknownLength (pliventest::constantFlac (48000, 100000, 4096)), 100000 },
        { "one frame", withUnknownLength (pliventest::constantFlac (48000, 1000, 4096)), 1000 },
        { "20 s at 768 kHz in a few kilobytes", withUnknownLength (pliventest::constantFlac (768000, 768000ull * 20, 65535)), 768000ll * 20 },
        { "real audio", withUnknownLength (pliven::encodeFlac (pliventest::makeNoise (2, 30000, 3, 0.4f), 44100.0)), 30000 },
        { "a declared length", pliventest::constantFlac (48000, 100000, 4096), -1 },
        { "a length declared beyond the last frame", pliventest::constantFlac (48000, 100000, 4096, 1000000), 100000 },
        { "a length declared short of the last frame", pliventest::constantFlac (48000, 100000, 4096, 50000), -1 },
        { "no frames at all", withUnknownLength (juce::MemoryBlock (pliventest::constantFlac (48000, 100000, 4096).getData(), 42)), -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (correctedLength (c.bytes), c.length) << c.what;
}

TEST (FlacLength, AFileOfUnknownLengthLoadsWholeOrWithinItsBudget)
{
    const auto folder = folderFor ("pliven-flac-length");
    struct Case { const char* name; juce::MemoryBlock bytes; int expectedFrames; };
    const Case cases[] = {
        { "piped.flac", withUnknownLength (pliven::encodeFlac (slottest::clickTrain (48000.0, 2.0), 48000.0)), 96000 },
        { "dense.flac", withUnknownLength (pliventest::constantFlac (768000, 768000ull * 20, 65535)), 7200000 / 16 },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        pliventest::writeBytes (f, c.bytes);
        juce::String message;
        const auto sample = pliven::decodeSampleFile (f, 48000.0, 120.0, message);
        ASSERT_NE (sample, nullptr) << c.name << ": " << message;
        EXPECT_NEAR (sample->frames, c.expectedFrames, 1) << c.name;
    }
    folder.deleteRecursively();
}

// A download cut off half-way keeps the header of the whole file: the sound ends where its last
// frame does instead of being padded with silence up to the length the header declares.
TEST (FlacLength, AFileCutShortLoadsTheFramesItHolds)
{
    const auto folder = folderFor ("pliven-flac-cut");
    const auto whole = pliven::encodeFlac (pliventest::makeNoise (2, 48000 * 4, 11, 0.3f), 48000.0);
    const auto f = folder.getChildFile ("cut.flac");
    pliventest::writeBytes (f, juce::MemoryBlock (whole.getData(), whole.getSize() / 2));

    juce::String message;
    const auto sample = pliven::decodeSampleFile (f, 48000.0, 120.0, message);
    ASSERT_NE (sample, nullptr) << message;
    EXPECT_GT (sample->frames, 48000 * 2 - 8192);
    EXPECT_LT (sample->frames, 48000 * 2 + 8192);
    folder.deleteRecursively();
}

} // namespace hostileaudiotest
