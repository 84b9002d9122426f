#include "SampleAnalysis.h"
#include "SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace sampleanalysistest
{

namespace
{
constexpr double rate = 48000.0;

std::shared_ptr<pliven::SampleData> makeSample (const std::vector<float>& mono, const juce::String& name = "untitled")
{
    auto s = std::make_shared<pliven::SampleData>();
    s->name = name;
    s->rate = rate;
    s->sourceRate = rate;
    s->left = mono;
    s->right = mono;
    s->frames = (int32_t) mono.size();
    return s;
}

// A drum-like hit: a decaying noise burst with a thump, starting at `at` seconds.
void addHit (std::vector<float>& x, double at, float level, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int start = (int) std::lround (at * rate);
    const int length = (int) (0.08 * rate);
    for (int i = 0; i < length && start + i < (int) x.size(); ++i)
    {
        const float env = std::exp (-(float) i / (0.012f * (float) rate));
        const float thump = std::sin (2.0f * (float) M_PI * 90.0f * (float) i / (float) rate);
        x[(size_t) (start + i)] += level * env * (0.6f * noise (random) + 0.4f * thump);
    }
}

std::vector<float> clickLoop (double seconds, const std::vector<double>& times)
{
    std::vector<float> x ((size_t) (seconds * rate), 0.0f);
    unsigned seed = 1;
    for (double t : times)
        addHit (x, t, 0.8f, seed++);
    return x;
}

std::vector<double> grid (double step, double until, double offset = 0.0)
{
    std::vector<double> t;
    for (double a = offset; a < until - 0.05; a += step)
        t.push_back (a);
    return t;
}

// A harmonic tone (five partials) at a MIDI note, with short fades.
void addNote (std::vector<float>& x, double from, double to, double midi, float level)
{
    const double f = 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
    const int a = (int) (from * rate), b = std::min ((int) (to * rate), (int) x.size());
    for (int i = a; i < b; ++i)
    {
        const double t = (i - a) / rate;
        const double fade = std::min ({ 1.0, t / 0.01, (b - i) / rate / 0.01 });
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin (2.0 * M_PI * f * h * t) / h;
        x[(size_t) i] += (float) (level * fade * v * 0.5);
    }
}
} // namespace

TEST (SampleAnalysis, TempoFromName)
{
    struct Case { const char* name; double tempo; };
    const Case cases[] = {
        { "loop_128_Am", 128 }, { "take2", 0 }, { "bpm_95", 95 }, { "kick 120bpm", 120 }, { "Groove 140 BPM", 140 },
        { "BPM 65 slow", 65 },  // "bpm" before the number allows the whole 60..200 range
        { "drums_200", 0 },     // outside 70..190 without "bpm"
        { "drums 200bpm", 200 }, { "beat_120", 120 }, { "take_2024", 0 }, { "loop90", 0 }, { "x12", 0 },
        { "90_loop_100", 90 },  // the first bare candidate wins
        { "loop 100 bpm 90", 100 }, { "pad 60 bpm", 60 }, { "", 0 },
    };
    for (const auto& c : cases)
    {
        pliven::SampleData s;
        s.name = c.name;
        EXPECT_EQ (pliven::tempoFromName (s), c.tempo) << c.name;
    }
}

TEST (SampleAnalysis, ShortSoundsAreOneShots)
{
    struct Case { double seconds; int hits; bool oneShot; };
    const Case cases[] = { { 0.5, 6, true }, { 1.5, 2, true }, { 1.5, 3, false }, { 2.0, 1, true }, { 2.0, 2, false } };
    for (const auto& c : cases)
    {
        std::vector<double> times;
        for (int k = 0; k < c.hits; ++k)
            times.push_back (0.05 + k * (c.seconds - 0.1) / c.hits);
        auto s = makeSample (clickLoop (c.seconds, times), "loop_120");
        pliven::analyseSample (*s, 120.0);
        EXPECT_EQ ((int) s->onsets.size(), c.hits) << c.seconds;
        EXPECT_EQ (s->oneShot, c.oneShot) << c.seconds << " s with " << c.hits << " hits";
        if (c.oneShot)
        {
            EXPECT_EQ (s->defaultWarp, 1);
            EXPECT_EQ (s->defaultPlay, 3);
            EXPECT_EQ (s->bars, 0.0);
            EXPECT_EQ (s->bpm, 0.0);
        }
        else
        {
            EXPECT_EQ (s->defaultPlay, 1);
        }
    }
}

/** A long sound made of one stroke and its ring, or of more than that. */
std::vector<float> longSound (const char* kind)
{
    const std::string k (kind);
    const double seconds = k == "crash" ? 3.7 : k == "808" ? 3.0 : k == "piano note" || k == "tonal phrase" ? 4.0 : 2.0;
    std::vector<float> x ((size_t) (seconds * rate), 0.0f);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        double v = 0.0;
        if (k == "snare with a room tail" || k == "flam with a room tail")
            v = (0.5 * std::sin (2.0 * M_PI * 185.0 * t) + 0.6 * noise (random)) * std::exp (-t / 0.04)
                + 0.12 * noise (random) * std::exp (-t / 0.45);
        else if (k == "crash") // bright noise that shimmers as it rings
            v = 0.6 * noise (random) * std::exp (-t / 1.1) * (1.0 + 0.25 * std::sin (2.0 * M_PI * 2.7 * t));
        else if (k == "808")
        {
            phase += 2.0 * M_PI * (49.0 + 25.0 * std::exp (-t * 30.0)) / rate;
            v = 0.8 * std::sin (phase) * std::exp (-t / 1.0);
        }
        else if (k == "piano note") // two strings a little apart beat as the note dies away
            for (int h = 1; h <= 6; ++h)
                v += 0.3 / h * (std::sin (2.0 * M_PI * 220.0 * h * t) + std::sin (2.0 * M_PI * (220.0 * h + 0.8) * t))
                     * std::exp (-t * (0.6 + 0.3 * h)) * std::min (1.0, t / 0.003);
        else if (k == "held tone")
            v = 0.4 * std::sin (2.0 * M_PI * 220.0 * t);
        x[i] = (float) v;
    }
    if (k == "flam with a room tail")
    {
        const auto flam = x;
        for (size_t i = (size_t) (0.03 * rate); i < x.size(); ++i)
            x[i] += 0.8f * flam[i - (size_t) (0.03 * rate)];
    }
    if (k == "drum loop")
        x = clickLoop (2.0, grid (0.25, 2.0));
    if (k == "tonal phrase")
        for (int n = 0; n < 4; ++n)
            addNote (x, n * 1.0, n * 1.0 + 0.95, 57.0 + 2.0 * n, 0.6f);
    if (k == "a hit and another on its tail")
    {
        x = longSound ("snare with a room tail");
        for (size_t i = (size_t) (1.0 * rate); i < x.size(); ++i)
            x[i] += 0.3f * x[i - (size_t) (1.0 * rate)];
    }
    return x;
}

TEST (SampleAnalysis, OneStrokeThatOnlyDecaysIsAOneShotAtAnyLength)
{
    // However long it rings, a single stroke plays as a one-shot; a flam or a double is one
    // stroke. A held note that rings out stays tonal (an 808 at 49 Hz lies below what the pitch
    // track reads). Anything struck again, played as a phrase or held at one level, is what the
    // other rules make of it.
    struct Case { const char* kind; bool oneShot; bool tonal; };
    const Case cases[] = {
        { "snare with a room tail", true, false }, { "flam with a room tail", true, false }, { "crash", true, false },
        { "808", true, false }, { "piano note", true, true }, { "drum loop", false, false },
        { "tonal phrase", false, true }, { "a hit and another on its tail", false, false },
        { "held tone", false, true },
    };
    for (const auto& c : cases)
    {
        auto s = makeSample (longSound (c.kind), c.kind);
        pliven::analyseSample (*s, 120.0);
        EXPECT_EQ (s->oneShot, c.oneShot) << c.kind << ": " << s->onsets.size() << " onsets over " << s->frames / rate << " s";
        EXPECT_EQ (s->tonal, c.tonal) << c.kind << " (voiced " << s->voicedRatio << ")";
        if (c.oneShot)
        {
            EXPECT_EQ (s->defaultPlay, 3) << c.kind;
            EXPECT_EQ (s->bars, 0.0) << c.kind;
        }
    }
}

TEST (SampleAnalysis, OnsetsFallOnTheHitsAndEndWithTheirSound)
{
    const auto times = grid (0.25, 2.0, 0.1);
    auto s = makeSample (clickLoop (2.0, times));
    pliven::analyseSample (*s, 0.0);
    ASSERT_EQ (s->onsets.size(), times.size());
    ASSERT_EQ (s->onsetStrengths.size(), times.size());
    ASSERT_EQ (s->onsetEnds.size(), times.size());
    for (size_t k = 0; k < times.size(); ++k)
    {
        const int hit = (int) std::lround (times[k] * rate);
        EXPECT_LE (s->onsets[k], hit + 48) << k;           // within a millisecond after the hit
        EXPECT_GE (s->onsets[k], hit - 400) << k;          // and never more than the look-back before
        EXPECT_GT (s->onsetEnds[k], s->onsets[k] + (int) (0.03 * rate)) << k;
        EXPECT_LT (s->onsetEnds[k], hit + (int) (0.1 * rate)) << k; // the burst dies within 80 ms
        EXPECT_GE (s->onsetStrengths[k], 0.1f);
        EXPECT_LE (s->onsetStrengths[k], 1.0f);
        if (k > 0)
        {
            EXPECT_GT (s->onsets[k], s->onsets[k - 1]);
        }
    }
}

// A 2.0 s loop is one bar at 120 BPM when something says so: its name, the host's tempo with
// enough hits, or the hits' own grid.
TEST (SampleAnalysis, BarsAndTempo)
{
    struct Case { const char* name; double seconds; int hits; double hostBpm; double bars; double bpm; };
    const Case cases[] = {
        { "beat_120", 2.0, 8, 0.0, 1.0, 120.0 },        // name tempo
        { "beat_120", 2.0, 8, 90.0, 1.0, 120.0 },       // the name wins over the host
        { "groove", 2.0, 3, 122.0, 1.0, 120.0 },        // host tempo with three hits
        { "groove", 2.0, 2, 122.0, 0.0, 0.0 },          // two hits are not enough for the host rule
        { "groove", 2.0, 8, 0.0, 1.0, 120.0 },          // grid fit alone (60 BPM for 0.5 bar is out of range)
        { "groove", 3.0, 8, 0.0, 1.0, 80.0 },           // grid fit: 1 bar at 80 before 2 at 160
        { "groove", 3.0, 8, 150.0, 2.0, 160.0 },        // grid fit: the host tempo breaks the tie
        { "groove", 2.0, 5, 0.0, 0.0, 0.0 },            // too few hits to fit a grid
    };
    for (const auto& c : cases)
    {
        const double step = c.seconds / 8.0;
        std::vector<double> times;
        for (int k = 0; k < c.hits; ++k)
            times.push_back (k * step);
        auto s = makeSample (clickLoop (c.seconds, times), c.name);
        pliven::analyseSample (*s, c.hostBpm);
        EXPECT_EQ ((int) s->onsets.size(), c.hits) << c.name << " " << c.seconds;
        EXPECT_FALSE (s->oneShot);
        EXPECT_EQ (s->bars, c.bars) << c.name << " " << c.seconds << " s, " << c.hits << " hits, host " << c.hostBpm;
        EXPECT_NEAR (s->bpm, c.bpm, 1.0e-9) << c.name << " " << c.seconds << " s, host " << c.hostBpm;
    }
}

TEST (SampleAnalysis, DrumLoopIsABeatLoop)
{
    auto s = makeSample (clickLoop (2.0, grid (0.125, 2.0)), "beat_120");
    pliven::analyseSample (*s, 0.0);
    EXPECT_TRUE (s->beatLoop);
    EXPECT_FALSE (s->tonal);
    EXPECT_FALSE (s->oneShot);
    EXPECT_EQ (s->defaultWarp, 2);
    EXPECT_EQ (s->defaultPlay, 1);
    EXPECT_EQ (s->bars, 1.0);
    EXPECT_LT (s->rootPitch, 0.0f);
}

TEST (SampleAnalysis, PitchedMaterialHasItsRootNote)
{
    struct Case { double midi; double seconds; };
    const Case cases[] = { { 45.0, 1.0 }, { 57.0, 0.5 }, { 69.0, 2.0 }, { 76.0, 1.2 } };
    for (const auto& c : cases)
    {
        std::vector<float> x ((size_t) (c.seconds * rate), 0.0f);
        addNote (x, 0.0, c.seconds, c.midi, 0.6f);
        auto s = makeSample (x);
        pliven::analyseSample (*s, 120.0);
        EXPECT_NEAR (s->rootPitch, c.midi, 0.25) << c.midi;
        EXPECT_TRUE (s->tonal) << c.midi;
        EXPECT_GE (s->voicedRatio, 0.5f);
        EXPECT_NEAR (pliven::regionPitch (*s, 0, s->frames), c.midi, 0.25);
        if (! s->oneShot)
        {
            EXPECT_EQ (s->defaultWarp, 3);
        }
    }
}

TEST (SampleAnalysis, TonalPhraseHasItsKey)
{
    // I - IV - V - I in the key, then the same melody line on top; 4 s.
    struct Case { int tonic; bool minor; int key; };
    const Case cases[] = { { 60, false, 0 }, { 67, false, 7 }, { 57, true, 21 }, { 62, true, 14 } };
    for (const auto& c : cases)
    {
        const int third = c.minor ? 3 : 4;
        const int chords[4][3] = { { 0, third, 7 }, { 5, 5 + (c.minor ? 3 : 4), 12 }, { 7, 11, 14 }, { 0, third, 7 } };
        std::vector<float> x ((size_t) (4.0 * rate), 0.0f);
        for (int k = 0; k < 4; ++k)
            for (int n : chords[k])
                addNote (x, k * 1.0, k * 1.0 + 0.95, c.tonic + n, 0.2f);
        auto s = makeSample (x);
        pliven::analyseSample (*s, 0.0);
        EXPECT_EQ (s->key, c.key) << "tonic " << c.tonic << (c.minor ? " minor" : " major") << " confidence " << s->keyConfidence;
        EXPECT_GE (s->keyConfidence, 0.6f);
    }

    // Noise has no key worth naming: the confidence is kept, the key is not.
    std::vector<float> noise ((size_t) (2.0 * rate));
    std::mt19937 random (3);
    std::uniform_real_distribution<float> u (-0.3f, 0.3f);
    for (auto& v : noise)
        v = u (random);
    auto n = makeSample (noise);
    pliven::analyseSample (*n, 0.0);
    if (n->keyConfidence < 0.6f)
    {
        EXPECT_EQ (n->key, -1);
    }
}

TEST (SampleAnalysis, SilenceFindsNothing)
{
    auto s = makeSample (std::vector<float> (48000, 0.0f));
    pliven::analyseSample (*s, 120.0);
    EXPECT_TRUE (s->onsets.empty());
    EXPECT_EQ (s->rootPitch, -1.0f);
    EXPECT_EQ (s->key, -1);
    EXPECT_EQ (s->bars, 0.0);
    EXPECT_EQ (s->peak, 0.0f);
    EXPECT_EQ (s->voicedRatio, 0.0f);
    ASSERT_EQ (s->overviewMin.size(), 1400u);
    for (size_t i = 0; i < 1400; ++i)
        ASSERT_TRUE (s->overviewMin[i] == 0.0f && s->overviewMax[i] == 0.0f);
}

TEST (SampleAnalysis, OverviewBinsCoverTheMonoMix)
{
    // Ten frames: every bin holds the one frame under it.
    pliven::SampleData s;
    s.left = { 0.5f, -0.5f, 1.0f, 0.0f, 0.2f, -1.0f, 0.3f, 0.3f, -0.2f, 0.8f };
    s.right = { 0.5f, 0.5f, -1.0f, 0.0f, 0.2f, -1.0f, 0.1f, 0.3f, -0.2f, 0.0f };
    s.frames = 10;
    pliven::computePeakAndOverview (s);
    EXPECT_EQ (s.peak, 1.0f);
    ASSERT_EQ (s.overviewMax.size(), 1400u);
    for (int bin = 0; bin < 1400; ++bin)
    {
        const int frame = bin * 10 / 1400;
        const float mono = (s.left[(size_t) frame] + s.right[(size_t) frame]) * 0.5f;
        EXPECT_EQ (s.overviewMax[(size_t) bin], std::max (0.0f, mono)) << bin;
        EXPECT_EQ (s.overviewMin[(size_t) bin], std::min (0.0f, mono)) << bin;
    }

    // Many frames per bin: the extremes of each bin.
    pliven::SampleData big;
    big.frames = 14000;
    big.left.assign (14000, 0.1f);
    big.right.assign (14000, 0.1f);
    big.left[25] = 0.9f;
    big.right[25] = 0.7f;
    big.left[13999] = -0.6f;
    big.right[13999] = -0.6f;
    pliven::computePeakAndOverview (big);
    EXPECT_FLOAT_EQ (big.overviewMax[2], 0.8f);
    EXPECT_FLOAT_EQ (big.overviewMin[2], 0.0f);
    EXPECT_FLOAT_EQ (big.overviewMax[1399], 0.1f);
    EXPECT_FLOAT_EQ (big.overviewMin[1399], -0.6f);
}

TEST (SampleAnalysis, RegionPitch)
{
    pliven::SampleData s;
    s.pitchHop = 240;
    s.pitchTrack.assign (2000, -1.0f);
    for (int i = 100; i < 200; ++i)
        s.pitchTrack[(size_t) i] = 60.0f + (i % 3) * 0.1f;
    for (int i = 500; i < 1500; ++i)
        s.pitchTrack[(size_t) i] = (i % 10 < 6) ? 72.0f : -1.0f; // 60 % voiced

    struct Case { int start, end; float pitch; };
    const Case cases[] = {
        { 100 * 240, 200 * 240 - 1, 60.1f },   // voiced throughout: the median
        { 0, 99 * 240, -1.0f },                // unvoiced
        { 0, 400 * 240, -1.0f },               // fewer than a third voiced
        { 80 * 240, 200 * 240, 60.1f },        // a fifth unvoiced is fine
        { 500 * 240, 1500 * 240, 72.0f },      // long region: sampled every few entries
        { 300 * 240, 300 * 240, -1.0f },       // empty region
        { 200 * 240, 100 * 240, -1.0f },       // reversed region
        { -5000, 140 * 240, -1.0f },           // from before the start: too little voiced
        { 150 * 240, 100000000, 72.0f },       // beyond the end is clipped; the long stretch rules
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (pliven::regionPitch (s, c.start, c.end), c.pitch) << c.start << ".." << c.end;

    pliven::SampleData empty;
    EXPECT_EQ (pliven::regionPitch (empty, 0, 1000), -1.0f);
}

} // namespace sampleanalysistest
