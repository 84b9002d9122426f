/*
 * Turns the captures of one take into up to four lanes of steps, one lane per recipe rule.
 * gatherSteps first reduces the captures to facts about each step: whether it was heard, its
 * loudest strength, its last note, its order among the hits, whether it is the last hit of its
 * bar, and whether it is accented. It also finds the take's median note. isSelected then tests
 * each step against a rule's selection, and passesProbability thins the matches with a hash of
 * rule, step and take, so the same take always gives the same lanes. Velocity follows each heard
 * step's strength relative to the loudest hit.
 */
#include "LearnBuilder.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
/** What the take heard on each examined step, and what follows from it. */
struct HeardSteps
{
    int count = 1;      // steps examined
    int beat = 1;       // steps per beat
    int stepsPerBar = 1;
    std::array<bool, maxSteps> heard {};
    std::array<float, maxSteps> strength {};
    std::array<float, maxSteps> note {};
    // Position of a heard step among the heard steps, counted from 0; it is only meaningful where
    // `heard` is true.
    std::array<int, maxSteps> hitNumber {};
    // True only on the last heard step of each bar.
    std::array<bool, maxSteps> lastInBar {};
    std::array<bool, maxSteps> accent {};
    float maxStrength = 0.0f;
    float medianNote = -1.0f; // -1: the take heard no notes
};

HeardSteps gatherSteps (const Pattern& pattern, const std::vector<LearnCapture>& captures)
{
    HeardSteps h;
    // The length is clamped to 1..maxSteps: a length of 0 examines one step, and an overlong
    // pattern examines maxSteps.
    h.count = std::max (1, std::min ((int) pattern.length, maxSteps));
    // A grid below one step per bar would divide by zero when the bars are counted.
    h.stepsPerBar = std::max (1, (int) pattern.stepsPerBar);
    // A beat is a quarter bar, by integer division. For example, 16 steps per bar gives 4, while 3
    // steps per bar gives 0, which is raised to 1.
    h.beat = std::max (1, h.stepsPerBar / 4);
    h.note.fill (-1.0f);

    for (const auto& capture : captures)
    {
        // Captures on a negative step or past the examined steps are dropped without effect.
        if (capture.step < 0 || capture.step >= h.count)
            continue;
        const auto s = (size_t) capture.step;
        h.heard[s] = true;
        // Several captures on one step keep the loudest strength but the note of the last capture,
        // in list order, that carried a note (note >= 0).
        h.strength[s] = std::max (h.strength[s], capture.strength);
        if (capture.note >= 0.0f)
            h.note[s] = capture.note;
    }

    std::vector<float> notes;
    int hits = 0;
    for (int s = 0; s < h.count; ++s)
    {
        if (! h.heard[(size_t) s])
            continue;
        h.maxStrength = std::max (h.maxStrength, h.strength[(size_t) s]);
        // Heard steps are numbered in step order. For example, heard steps 0, 3 and 6 get
        // hitNumber 0, 1 and 2.
        h.hitNumber[(size_t) s] = hits++;
        if (h.note[(size_t) s] >= 0.0f)
            notes.push_back (h.note[(size_t) s]);
    }

    if (! notes.empty())
    {
        std::sort (notes.begin(), notes.end());
        // With an even count this takes the upper middle value. For example, {40, 45, 50, 52}
        // gives index 2, which is 50.
        h.medianNote = notes[notes.size() / 2];
    }

    int laterHeardBar = -1; // the bar of the nearest heard step after s
    // Walking backwards, the first heard step met in each bar is that bar's last hit, because the
    // step seen before it lay in a later bar (or there was none).
    for (int s = h.count - 1; s >= 0; --s)
    {
        if (! h.heard[(size_t) s])
            continue;
        const int bar = s / h.stepsPerBar;
        h.lastInBar[(size_t) s] = bar != laterHeardBar;
        laterHeardBar = bar;
        // A hit is accented at 75% of the loudest or more. If every strength is 0, every heard
        // step counts as accented (0 >= 0).
        h.accent[(size_t) s] = h.strength[(size_t) s] >= 0.75f * h.maxStrength;
    }
    return h;
}

bool isSelected (int32_t select, const HeardSteps& h, int s)
{
    const auto i = (size_t) s;
    const bool heard = h.heard[i];
    // An offbeat lies halfway into a beat. For example, beat 4 marks steps 2, 6, 10 and so on. A
    // beat below 2 steps has no offbeats.
    const bool offbeat = h.beat >= 2 && s % h.beat == h.beat / 2;
    const bool notesHeard = h.medianNote >= 0.0f;

    switch (select)
    {
        case selectAllHits:       return heard;
        case selectAccents:       return heard && h.accent[i];
        case selectDownbeats:     return heard && s % h.beat == 0;
        case selectOffbeats:      return heard && offbeat;
        case selectWeakHits:      return heard && ! h.accent[i];
        case selectEmpty16ths:    return ! heard;
        case selectEmptyOffbeats: return ! heard && offbeat;
        // The odd hit numbers select the 2nd, 4th, ... hit. Below, % 4 == 3 selects the 4th, 8th,
        // ... hit.
        case selectEvery2ndHit:   return heard && h.hitNumber[i] % 2 == 1;
        case selectEvery4thHit:   return heard && h.hitNumber[i] % 4 == 3;
        case selectLastHitOfBar:  return heard && h.lastInBar[i];
        // The ±0.5 band keeps notes at the median out of both sets. With no notes in the take,
        // high falls back to accents and low to weak hits. A step with no note (-1) can never be
        // high, and the low case needs a known note.
        case selectHighNotes:     return heard && (notesHeard ? h.note[i] > h.medianNote + 0.5f : h.accent[i]);
        case selectLowNotes:
            return heard && (notesHeard ? (h.note[i] >= 0.0f && h.note[i] < h.medianNote - 0.5f) : ! h.accent[i]);
        // Unknown select values never select a step.
        default:                  return false;
    }
}

/** The same rule, step and take always keep or drop the step alike; another take varies it. */
bool passesProbability (float prob, int rule, int step, int32_t take)
{
    if (prob >= 1.0f)
        return true;
    // Mixes rule index, step and take into 32 bits. Below, the low 16 bits become a fraction in
    // 0..1, so a prob of 0 or below never keeps a step.
    uint32_t h = ((uint32_t) rule * 9973u + (uint32_t) step * 40503u) ^ ((uint32_t) take * 0x9E3779B1u);
    h = (h ^ (h >> 13)) * 0x5BD1E995u;
    const uint32_t u = (h ^ (h >> 15)) & 0xFFFFu;
    return (float) u / 65535.0f < prob;
}
} // namespace

float learnLevelDecibels (float gain) noexcept
{
    // The gain is floored at 0.01, so zero or negative gain reads as -40 dB.
    return 20.0f * std::log10 (std::max (gain, 0.01f));
}

uint8_t learnRatchet (int32_t rat) noexcept
{
    return (uint8_t) std::clamp (rat, 1, 4);
}

std::array<LearnLane, 4> buildLearnLayers (const Pattern& pattern, const Recipe& recipe,
                                           const std::vector<LearnCapture>& captures, int32_t take)
{
    std::array<LearnLane, 4> lanes {};
    // With no captures or no rules, all four lanes come back with used = 0.
    if (captures.empty() || recipe.count <= 0)
        return lanes;

    const auto h = gatherSteps (pattern, captures);
    // Rules past maxRecipeRules are ignored.
    const int rules = std::min ((int) recipe.count, maxRecipeRules);

    for (int k = 0; k < rules; ++k)
    {
        auto& lane = lanes[(size_t) k];
        lane.used = 1;
        lane.rule = recipe.rules[(size_t) k];

        for (int s = 0; s < h.count; ++s)
        {
            const auto i = (size_t) s;
            auto& step = lane.steps[i];
            // The probability seed is the lane index k, not the rule's content, so reordering
            // rules changes which steps survive.
            step.on = isSelected (lane.rule.select, h, s) && passesProbability (lane.rule.prob, k, s, take) ? 1 : 0;
            step.length = 1;
            step.ratchet = learnRatchet (lane.rule.rat);
            // Heard steps get 0.5 + 0.5 × strength / max, clamped to 0.4..1. For example, strength
            // 0.3 with max 0.6 gives 0.75, and the loudest hit gives 1.0. Unheard steps, reachable
            // only through the empty selections, get 0.8. The 0.01 floor keeps a silent take from
            // dividing by zero.
            step.velocity = h.heard[i]
                ? std::clamp (0.5f + 0.5f * h.strength[i] / std::max (h.maxStrength, 0.01f), 0.4f, 1.0f)
                : 0.8f;
        }
    }
    return lanes;
}

juce::String learnSelectName (int select)
{
    static constexpr std::array<const char*, numLearnSelects> names {
        "All hits", "Accents", "Downbeats", "Offbeats", "Weak hits", "Empty 16ths", "Empty offbeats",
        "Every 2nd hit", "Every 4th hit", "Last hit of bar", "High notes", "Low notes"
    };
    // Out-of-range values, negatives included, name as "?".
    return juce::isPositiveAndBelow (select, numLearnSelects) ? juce::String (names[(size_t) select]) : juce::String ("?");
}
} // namespace pliven
