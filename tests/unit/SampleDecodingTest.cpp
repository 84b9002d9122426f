#include "FlacCopy.h"
#include "SampleData.h"
#include "SampleDecoding.h"
#include "ToneFit.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The largest single allocation made while `trackAllocations` is set, so the hostile-header
// tests can show that a lying header never makes the loader reserve what it claims.
static std::atomic<bool> trackAllocations { false };
static std::atomic<size_t> largestAllocation { 0 };

void* operator new (size_t size)
{
    if (trackAllocations.load (std::memory_order_relaxed))
    {
        size_t seen = largestAllocation.load();
        while (size > seen && ! largestAllocation.compare_exchange_weak (seen, size)) {}
    }
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }

namespace
{
enum class Kind { wav16, wav24, wavFloat, aiff16, flac24, ogg };

struct TempDir
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("pliven-decode-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
};

juce::AudioBuffer<float> sineBuffer (int channels, int frames, double freq, double rate, float level = 0.5f)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, level * (float) std::sin (2.0 * M_PI * freq * (c + 1) * i / rate));
    return b;
}

bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, Kind kind)
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 16, quality = 0;
    switch (kind)
    {
        case Kind::wav16:    format = std::make_unique<juce::WavAudioFormat>(); bits = 16; break;
        case Kind::wav24:    format = std::make_unique<juce::WavAudioFormat>(); bits = 24; break;
        case Kind::wavFloat: format = std::make_unique<juce::WavAudioFormat>(); bits = 32; break;
        case Kind::aiff16:   format = std::make_unique<juce::AiffAudioFormat>(); bits = 16; break;
        case Kind::flac24:   format = std::make_unique<juce::FlacAudioFormat>(); bits = 24; quality = 5; break;
        case Kind::ogg:      format = std::make_unique<juce::OggVorbisAudioFormat>(); bits = 16; quality = 8; break;
    }
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Amplitude of the tone at freq in x (least squares over the middle of the signal).
double toneLevel (const std::vector<float>& x, double freq, double rate)
{
    const int edge = (int) x.size() / 8;
    return pliventest::fitTone (x, freq, rate, edge, (int) x.size() - edge).level;
}

std::shared_ptr<pliven::SampleData> decode (const juce::File& f, juce::String& message, double hostRate = 48000.0)
{
    return pliven::decodeSampleFile (f, hostRate, 120.0, message);
}

juce::AudioBuffer<float> silence (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    b.clear();
    return b;
}

void putLE32 (juce::MemoryBlock& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + (size_t) k] = (char) ((v >> (8 * k)) & 0xff);
}
void putLE16 (juce::MemoryBlock& b, size_t at, uint16_t v)
{
    b[at] = (char) (v & 0xff);
    b[at + 1] = (char) (v >> 8);
}
// A canonical 44-byte-header 16-bit mono PCM WAV of a 440 Hz tone: rate at byte 24, byte
// rate at 28, block align at 32, bits at 34, data size at 40.
juce::MemoryBlock canonicalWav (int frames, int rate)
{
    juce::MemoryBlock b ((size_t) (44 + 2 * frames), true);
    std::memcpy (b.getData(), "RIFF", 4);
    putLE32 (b, 4, (uint32_t) (36 + 2 * frames));
    std::memcpy (static_cast<char*> (b.getData()) + 8, "WAVEfmt ", 8);
    putLE32 (b, 16, 16);
    putLE16 (b, 20, 1);
    putLE16 (b, 22, 1);
    putLE32 (b, 24, (uint32_t) rate);
    putLE32 (b, 28, (uint32_t) rate * 2);
    putLE16 (b, 32, 2);
    putLE16 (b, 34, 16);
    std::memcpy (static_cast<char*> (b.getData()) + 36, "data", 4);
    putLE32 (b, 40, (uint32_t) (2 * frames));
    for (int i = 0; i < frames; ++i)
        putLE16 (b, (size_t) (44 + 2 * i), (uint16_t) (int16_t) (12000.0 * std::sin (2.0 * M_PI * 440.0 * i / rate)));
    return b;
}
} // namespace

TEST (SampleDecoding, EveryFormatDecodesMonoAndStereo)
{
    TempDir tmp;
    struct Case { Kind kind; const char* ext; double tolerance; };
    const Case cases[] = { { Kind::wav16, "wav", 0.001 }, { Kind::wav24, "wav", 0.0001 }, { Kind::wavFloat, "wav", 0.0001 },
                           { Kind::aiff16, "aif", 0.001 }, { Kind::flac24, "flac", 0.0001 }, { Kind::ogg, "ogg", 0.05 } };
    for (const auto& c : cases)
    {
        for (int channels : { 1, 2 })
        {
            const auto file = tmp.file ("tone" + juce::String (channels) + "." + c.ext);
            ASSERT_TRUE (writeAudio (file, sineBuffer (channels, 44100, 440.0, 44100.0), 44100.0, c.kind)) << c.ext;
            juce::String message = "unchanged";
            const auto s = decode (file, message);
            ASSERT_NE (s, nullptr) << file.getFileName() << ": " << message;
            EXPECT_EQ (message, "unchanged");
            EXPECT_EQ (s->name, "tone" + juce::String (channels));
            EXPECT_EQ (s->path, file.getFullPathName());
            EXPECT_EQ (s->hash, juce::MD5 (file).toHexString());
            EXPECT_EQ (s->hash.length(), 32);
            EXPECT_EQ (s->sourceRate, 44100.0);
            EXPECT_EQ (s->rate, 48000.0);
            if (c.kind != Kind::ogg) // Vorbis may pad the stream's length a little
            {
                EXPECT_EQ (s->frames, 48000) << file.getFileName();
            }
            ASSERT_EQ ((int) s->left.size(), s->frames);
            ASSERT_EQ ((int) s->right.size(), s->frames);
            EXPECT_NEAR (toneLevel (s->left, 440.0, 48000.0), 0.5, c.tolerance * 10) << file.getFileName();
            if (channels == 1)
            {
                EXPECT_EQ (s->left, s->right);
            }
            else
            {
                EXPECT_NEAR (toneLevel (s->right, 880.0, 48000.0), 0.5, c.tolerance * 10) << file.getFileName();
            }
            EXPECT_NEAR (s->peak, 0.5f, 0.05f);
            EXPECT_GT (s->flacCopy.getSize(), 32u);
            ASSERT_EQ (s->overviewMin.size(), 1400u);
            ASSERT_EQ (s->overviewMax.size(), 1400u);
            for (size_t i = 0; i < 1400; ++i)
                ASSERT_TRUE (s->overviewMin[i] <= 0.0f && s->overviewMax[i] >= 0.0f);
            EXPECT_EQ (s->shiftBank.count(), 0);
        }
    }
}

TEST (SampleDecoding, FailuresGiveTheirMessageAndNoSample)
{
    TempDir tmp;
    const auto zeroBytes = tmp.file ("nothing.wav");
    zeroBytes.create();
    const auto garbage = tmp.file ("noise.wav");
    garbage.replaceWithText ("this is not audio at all, just some words in a file called wav");
    const auto garbageMp3 = tmp.file ("song.mp3");
    garbageMp3.replaceWithText (juce::String::repeatedString ("not an mpeg stream ", 200));
    const auto unknown = tmp.file ("notes.txt");
    unknown.replaceWithText ("hello");

    const auto good = tmp.file ("good.wav");
    ASSERT_TRUE (writeAudio (good, sineBuffer (2, 4800, 440.0, 48000.0), 48000.0, Kind::wav16));
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    const auto truncated = tmp.file ("cut.wav");
    truncated.replaceWithData (bytes.getData(), 20); // cut inside the header

    const auto canonical = canonicalWav (4800, 48000); // claims 4800 frames
    const auto cutData = tmp.file ("stub.wav");
    cutData.replaceWithData (canonical.getData(), 44 + 2 * 10); // holds only 10 of them

    const auto silent = tmp.file ("quiet.wav");
    ASSERT_TRUE (writeAudio (silent, silence (2, 4800), 48000.0, Kind::wav16));
    const auto fifteen = tmp.file ("short.wav");
    ASSERT_TRUE (writeAudio (fifteen, sineBuffer (1, 15, 3000.0, 48000.0), 48000.0, Kind::wav24));
    const auto fastShort = tmp.file ("fast.wav");
    ASSERT_TRUE (writeAudio (fastShort, sineBuffer (1, 16, 3000.0, 192000.0), 192000.0, Kind::wav24));
    const auto lowRate = tmp.file ("low.wav");
    ASSERT_TRUE (writeAudio (lowRate, sineBuffer (1, 4000, 300.0, 3999.0), 3999.0, Kind::wav16));

    struct Case { juce::File file; juce::String message; };
    const Case cases[] = {
        { zeroBytes, "Cannot read nothing.wav" },
        { garbage, "Cannot read noise.wav" },
        { garbageMp3, "Cannot read song.mp3" },
        { unknown, "Cannot read notes.txt" },
        { tmp.file ("missing.wav"), "Cannot read missing.wav" },
        { truncated, "Cannot read cut.wav" },
        { cutData, "stub.wav is empty." },
        { silent, "quiet.wav is silent." },
        { fifteen, "short.wav is empty." },
        { fastShort, "Cannot use fast.wav" }, // 16 frames at four times the host rate give 4
        { lowRate, "Cannot use low.wav" },
    };
    for (const auto& c : cases)
    {
        juce::String message;
        EXPECT_EQ (decode (c.file, message), nullptr) << c.message;
        EXPECT_EQ (message, c.message);
    }
}

TEST (SampleDecoding, SixteenFramesAtTheHostRateLoad)
{
    TempDir tmp;
    const auto f = tmp.file ("tiny.wav");
    ASSERT_TRUE (writeAudio (f, sineBuffer (1, 16, 3000.0, 48000.0), 48000.0, Kind::wav24));
    juce::String message;
    const auto s = decode (f, message);
    ASSERT_NE (s, nullptr) << message;
    EXPECT_EQ (s->frames, 16);
    EXPECT_TRUE (s->oneShot);
}

TEST (SampleDecoding, ThreeChannelsLoadTheFirstTwo)
{
    TempDir tmp;
    juce::AudioBuffer<float> b (3, 4800);
    for (int i = 0; i < 4800; ++i)
    {
        b.setSample (0, i, 0.25f);
        b.setSample (1, i, -0.5f);
        b.setSample (2, i, 0.9f);
    }
    const auto f = tmp.file ("three.wav");
    ASSERT_TRUE (writeAudio (f, b, 48000.0, Kind::wavFloat));
    juce::String message;
    const auto s = decode (f, message);
    ASSERT_NE (s, nullptr) << message;
    EXPECT_FLOAT_EQ (s->left[2000], 0.25f);
    EXPECT_FLOAT_EQ (s->right[2000], -0.5f);
    EXPECT_FLOAT_EQ (s->peak, 0.5f);
}

TEST (SampleDecoding, LongFilesKeepTheirFirstTwoMinutes)
{
    TempDir tmp;
    const double rate = 8000.0;
    struct Case { double seconds; bool flac; bool notice; int frames; };
    const Case cases[] = { { 30.0, true, false, 240000 }, { 30.1, false, false, 240800 }, { 150.0, false, true, 960000 } };
    for (const auto& c : cases)
    {
        const auto f = tmp.file ("long.wav");
        ASSERT_TRUE (writeAudio (f, sineBuffer (1, (int) std::lround (c.seconds * rate), 220.0, rate), rate, Kind::wav16));
        juce::String message;
        const auto s = decode (f, message, rate);
        ASSERT_NE (s, nullptr) << message;
        EXPECT_EQ (s->frames, c.frames) << c.seconds;
        EXPECT_EQ (s->flacCopy.getSize() > 0, c.flac) << c.seconds;
        EXPECT_EQ (message, c.notice ? juce::String ("Only the first 2 minutes of long.wav are used.") : juce::String()) << c.seconds;
    }
}

TEST (SampleDecoding, NonFiniteSamplesBecomeSilence)
{
    TempDir tmp;
    auto b = sineBuffer (2, 9600, 200.0, 48000.0);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int i : { 1000, 1001, 5000 })
        b.setSample (0, i, nan);
    b.setSample (1, 7000, inf);
    b.setSample (1, 7001, -inf);
    const auto f = tmp.file ("broken.wav");
    ASSERT_TRUE (writeAudio (f, b, 48000.0, Kind::wavFloat));

    for (double hostRate : { 48000.0, 44100.0 })
    {
        juce::String message;
        const auto s = decode (f, message, hostRate);
        ASSERT_NE (s, nullptr) << message;
        for (int i = 0; i < s->frames; ++i)
            ASSERT_TRUE (std::isfinite (s->left[(size_t) i]) && std::isfinite (s->right[(size_t) i])) << i;
        EXPECT_LE (s->peak, 0.51f);
        if (hostRate == 48000.0)
        {
            EXPECT_EQ (s->left[1000], 0.0f);
            EXPECT_EQ (s->left[5000], 0.0f);
            EXPECT_EQ (s->right[7000], 0.0f);
            EXPECT_NE (s->left[1003], 0.0f); // only the bad samples, not their neighbours
        }
        else
        {
            // The sound around a bad sample survives resampling: no hole of kernel width.
            const int at = (int) (5000 * hostRate / 48000.0);
            EXPECT_GT (std::abs (s->left[(size_t) at + 20]), 0.01f);
        }
    }
}

TEST (SampleDecoding, DataCutShortLoadsOnlyWhatIsThere)
{
    TempDir tmp;
    const auto good = tmp.file ("whole.wav");
    ASSERT_TRUE (writeAudio (good, sineBuffer (2, 48000, 440.0, 48000.0), 48000.0, Kind::wav16));
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    const auto cut = tmp.file ("cut.wav");
    cut.replaceWithData (bytes.getData(), 44 + 4 * 4000); // header still claims 48000 frames
    juce::String message;
    const auto s = decode (cut, message);
    ASSERT_NE (s, nullptr) << message;
    EXPECT_LE (s->frames, 4000);
    EXPECT_GE (s->frames, 3990);
    EXPECT_EQ (message, "");
}

// Headers that claim absurd rates, lengths or channel counts never make the loader allocate
// what they claim, and report "Cannot use" where the claim cannot be honoured.
TEST (SampleDecoding, HostileHeadersAreRefusedWithoutBigAllocations)
{
    TempDir tmp;
    const auto wav = canonicalWav (2000, 48000);
    {
        const auto plain = tmp.file ("plain.wav");
        plain.replaceWithData (wav.getData(), wav.getSize());
        juce::String message;
        const auto s = decode (plain, message);
        ASSERT_NE (s, nullptr) << message; // the unpatched file is fine
        EXPECT_EQ (s->frames, 2000);
    }

    struct Case { const char* name; std::function<void (juce::MemoryBlock&)> patch; const char* message; };
    const Case cases[] = {
        { "rate.wav", [] (juce::MemoryBlock& b) { putLE32 (b, 24, 0x7fffffff); putLE32 (b, 28, 0x7ffffffe); }, "Cannot use rate.wav" },
        { "megahertz.wav", [] (juce::MemoryBlock& b) { putLE32 (b, 24, 800000); }, "Cannot use megahertz.wav" },
        { "negative.wav", [] (juce::MemoryBlock& b) { putLE32 (b, 24, 0x80000000u); }, "Cannot read negative.wav" },
        { "length.wav", [] (juce::MemoryBlock& b) { putLE32 (b, 40, 0xfffffff0u); }, "" },
        { "channels.wav", [] (juce::MemoryBlock& b) { putLE16 (b, 22, 60000); putLE16 (b, 32, 60000); putLE16 (b, 34, 8); }, "Cannot use channels.wav" },
        { "bits.wav", [] (juce::MemoryBlock& b) { putLE16 (b, 22, 2); putLE16 (b, 34, 12); }, "Cannot use bits.wav" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock patched (wav);
        c.patch (patched);
        const auto f = tmp.file (c.name);
        f.replaceWithData (patched.getData(), patched.getSize());
        juce::String message;
        largestAllocation = 0;
        trackAllocations = true;
        const auto s = decode (f, message);
        trackAllocations = false;
        EXPECT_EQ (message, juce::String (c.message)) << c.name;
        EXPECT_LT (largestAllocation.load(), (size_t) 8 << 20) << c.name;
        if (juce::String (c.message).isEmpty())
        {
            ASSERT_NE (s, nullptr) << c.name;
            EXPECT_LE (s->frames, 2000);
        }
        else
        {
            EXPECT_EQ (s, nullptr) << c.name;
        }
    }
}

TEST (SampleDecoding, FlacClaimingAHugeLengthReadsOnlyItsFrames)
{
    auto audio = sineBuffer (1, 4000, 440.0, 44100.0);
    auto block = pliven::encodeFlac (audio, 44100.0);
    ASSERT_GT (block.getSize(), 42u);
    // STREAMINFO: total samples are the low 36 bits of bytes 21..25 ("fLaC" + 4-byte block header first).
    auto* p = static_cast<unsigned char*> (block.getData());
    p[21] = (unsigned char) ((p[21] & 0xf0) | 0x0f);
    p[22] = p[23] = p[24] = p[25] = 0xff;

    TempDir tmp;
    const auto f = tmp.file ("liar.flac");
    f.replaceWithData (block.getData(), block.getSize());
    juce::String message;
    largestAllocation = 0;
    trackAllocations = true;
    const auto s = decode (f, message);
    const auto e = pliven::decodeEmbeddedAudio (block, 48000.0, 120.0, "liar");
    trackAllocations = false;
    std::printf ("  a %zu-byte FLAC claiming 2^36 frames: largest allocation %.1f MB\n", block.getSize(),
                 (double) largestAllocation.load() / (1 << 20));
    EXPECT_LT (largestAllocation.load(), (size_t) 64 << 20);
    // The last frame shows what the stream really holds: the file and the copy both read those
    // 4000 frames and nothing of the claim.
    ASSERT_NE (s, nullptr) << message;
    ASSERT_NE (e, nullptr);
    EXPECT_NEAR (s->frames, 4000.0 * 48000.0 / 44100.0, 1.0);
    EXPECT_EQ (e->frames, s->frames);
}

// A hand-made MPEG-1 Layer III stream of empty frames: JUCE's MP3 reader opens and decodes it.
TEST (SampleDecoding, Mp3IsReadThroughTheMp3Reader)
{
    juce::MemoryBlock mp3;
    const int frameBytes = 417; // 128 kbit/s at 44.1 kHz, no padding
    for (int k = 0; k < 200; ++k)
    {
        juce::MemoryBlock frame ((size_t) frameBytes, true);
        auto* f = static_cast<unsigned char*> (frame.getData());
        f[0] = 0xff; f[1] = 0xfb; f[2] = 0x90; f[3] = 0xc0; // sync, MPEG-1 layer III, no CRC, mono
        mp3.append (frame.getData(), frame.getSize());
    }
    TempDir tmp;
    const auto f = tmp.file ("empty.mp3");
    f.replaceWithData (mp3.getData(), mp3.getSize());
    juce::String message;
    EXPECT_EQ (decode (f, message), nullptr);
    EXPECT_EQ (message, "empty.mp3 is silent."); // read, decoded, and found silent
}

TEST (SampleDecoding, CreateSampleDataRefusesWhatCannotBeUsed)
{
    const auto audio = sineBuffer (2, 1000, 440.0, 48000.0);
    EXPECT_NE (pliven::createSampleData (audio, 48000.0, 48000.0, 0.0, "ok", false), nullptr);
    EXPECT_EQ (pliven::createSampleData (audio, 3999.0, 48000.0, 0.0, "x", false), nullptr);
    EXPECT_EQ (pliven::createSampleData (audio, 48000.0, 3999.0, 0.0, "x", false), nullptr);
    EXPECT_EQ (pliven::createSampleData (audio, std::nan (""), 48000.0, 0.0, "x", false), nullptr);
    EXPECT_EQ (pliven::createSampleData (audio, 1.0e9, 48000.0, 0.0, "x", false), nullptr);
    EXPECT_EQ (pliven::createSampleData (silence (2, 7), 48000.0, 48000.0, 0.0, "x", false), nullptr);
    EXPECT_EQ (pliven::createSampleData (juce::AudioBuffer<float>(), 48000.0, 48000.0, 0.0, "x", false), nullptr);

    const auto made = pliven::createSampleData (audio, 48000.0, 48000.0, 0.0, "named", true);
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->name, "named");
    EXPECT_TRUE (made->path.isEmpty());
    EXPECT_TRUE (made->hash.isEmpty());
    EXPECT_GT (made->flacCopy.getSize(), 0u);
}

TEST (SampleDecoding, EmbeddedCopiesRestoreTheSameAudioAndKeepTheirBytes)
{
    const auto audio = sineBuffer (2, 22050, 330.0, 44100.0, 0.7f);
    const auto made = pliven::createSampleData (audio, 44100.0, 48000.0, 120.0, "loop", true);
    ASSERT_NE (made, nullptr);
    ASSERT_GT (made->flacCopy.getSize(), 0u);

    const auto restored = pliven::decodeEmbeddedAudio (made->flacCopy, 48000.0, 120.0, "loop");
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->flacCopy, made->flacCopy);
    EXPECT_EQ (restored->frames, made->frames);
    EXPECT_EQ (restored->sourceRate, 44100.0);
    float worst = 0.0f;
    for (int i = 0; i < made->frames; ++i)
        worst = std::max (worst, std::abs (restored->left[(size_t) i] - made->left[(size_t) i]));
    EXPECT_LT (worst, 1.0e-5f); // 24-bit quantisation only

    // At another host rate the same copy gives the audio at that rate.
    const auto at96 = pliven::decodeEmbeddedAudio (made->flacCopy, 96000.0, 120.0, "loop");
    ASSERT_NE (at96, nullptr);
    EXPECT_EQ (at96->frames, 48000);

    // An embedded silent copy still loads (only files are refused for silence).
    const auto silent = pliven::createSampleData (silence (1, 4800), 48000.0, 48000.0, 0.0, "s", true);
    ASSERT_NE (silent, nullptr);
    EXPECT_NE (pliven::decodeEmbeddedAudio (silent->flacCopy, 48000.0, 0.0, "s"), nullptr);
}

TEST (SampleDecoding, BadEmbeddedBlocksGiveNull)
{
    juce::MemoryBlock small (31, true), notFlac (32, true), empty;
    for (size_t i = 0; i < notFlac.getSize(); ++i)
        notFlac[i] = (char) (i * 37);
    EXPECT_EQ (pliven::decodeEmbeddedAudio (small, 48000.0, 0.0, "x"), nullptr);
    EXPECT_EQ (pliven::decodeEmbeddedAudio (notFlac, 48000.0, 0.0, "x"), nullptr);
    EXPECT_EQ (pliven::decodeEmbeddedAudio (empty, 48000.0, 0.0, "x"), nullptr);

    // A valid copy cut in half still decodes what it holds, or nothing; never garbage sizes.
    const auto made = pliven::createSampleData (sineBuffer (1, 48000, 440.0, 48000.0), 48000.0, 48000.0, 0.0, "x", true);
    ASSERT_NE (made, nullptr);
    juce::MemoryBlock half (made->flacCopy.getData(), made->flacCopy.getSize() / 2);
    const auto s = pliven::decodeEmbeddedAudio (half, 48000.0, 0.0, "x");
    if (s != nullptr)
    {
        EXPECT_LE (s->frames, 48000);
    }
}
