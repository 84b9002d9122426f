/*
 * Checks parsePattern, which writes one step per position of a text row into a 64-step array and
 * returns how many positions the row used. The table test lists the sounding steps each row must
 * give, and expectSteps compares those and requires every other step to equal a default Step. The
 * later tests show that old contents are cleared first, a null text reads as empty, a plain Step
 * array gives the same result as a StepArray, and any byte followed by two holds yields at most a
 * three-step sound with a ratchet of 1 to 4.
 */
#include "PatternText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace patterntexttest
{

using pliven::Step;

namespace
{
/** A sounding step the text should write; every step not listed must be the default step. */
struct On
{
    int position;
    // The defaults match a plain x: one step long, ratchet 1, velocity 0.8 and pitch 0.
    int length = 1;
    int ratchet = 1;
    float velocity = 0.8f;
    int pitch = 0;
};

struct Case
{
    std::string label;
    std::string text;
    // The count parsePattern must return: positions read, with blanks taking none and nothing read
    // past 64.
    int used;
    std::vector<On> on;
};

std::vector<On> allOn (int count)
{
    std::vector<On> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back ({ i });
    return steps;
}

void expectSteps (const Case& c, const pliven::StepArray& steps)
{
    // Marks the positions a case names, so the second loop can require every other step to be a
    // default rest.
    std::vector<bool> listed (pliven::maxSteps, false);
    for (const auto& want : c.on)
    {
        listed[(size_t) want.position] = true;
        const Step& got = steps[(size_t) want.position];
        SCOPED_TRACE ("step " + std::to_string (want.position));
        EXPECT_EQ (got.on, 1);
        EXPECT_EQ (got.length, want.length);
        EXPECT_EQ (got.ratchet, want.ratchet);
        EXPECT_FLOAT_EQ (got.velocity, want.velocity);
        EXPECT_EQ (got.pitch, want.pitch);
    }
    for (int i = 0; i < pliven::maxSteps; ++i)
    {
        if (! listed[(size_t) i])
        {
            EXPECT_EQ (steps[(size_t) i], Step {}) << "step " << i << " should be a default rest";
        }
    }
}

/** `head` followed by `count` copies of `c` and then `tail`. */
std::string text (const char* head, int count, char c, const char* tail = "")
{
    std::string s (head);
    for (int i = 0; i < count; ++i)
        s.push_back (c);
    for (const char* t = tail; *t != 0; ++t)
        s.push_back (*t);
    return s;
}
} // namespace

TEST (PatternText, WritesEveryMarkAsTheNotationDefines)
{
    // Velocity is 0.8 for x, 1.0 for X and 0.5 for o; digits 2 to 4 set the ratchet; d, m, q, f, s
    // and u shift pitch by -12, 3, 5, 7, 10 and 12; a hold lengthens the latest sounding step
    // across rests, up to 16; any other byte is a rest.
    const std::vector<Case> cases {
        { "empty", "", 0, {} },
        { "trailing rests count", "x...", 4, { { 0 } } },
        { "blanks use no position", "x x x", 3, allOn (3) },
        { "leading blanks", "  x", 1, { { 0 } } },
        { "holds lengthen", "x--", 3, { { 0, 3 } } },
        { "hold after a rest lengthens the sounding step", "x.-", 3, { { 0, 2 } } },
        { "rests and holds mixed", "x-.-", 4, { { 0, 3 } } },
        { "holds with nothing to lengthen", "--x", 3, { { 2 } } },
        { "hold lengthens the latest step only", "x.o-", 4, { { 0 }, { 2, 2, 1, 0.5f } } },
        { "length stops at 16", text ("x", 20, '-'), 21, { { 0, 16 } } },
        { "ratchet with hold", "2-", 2, { { 0, 2, 2 } } },
        { "ratchets 3 and 4", "34", 2, { { 0, 1, 3 }, { 1, 1, 4 } } },
        { "1 and 5 are rests", "1x5", 3, { { 1 } } },
        { "0 and 6 to 9 are rests", "06789x", 6, { { 5 } } },
        { "accent", "X", 1, { { 0, 1, 1, 1.0f } } },
        { "ghost", "o", 1, { { 0, 1, 1, 0.5f } } },
        { "interval marks", "dmqfsu", 6,
          { { 0, 1, 1, 0.8f, -12 }, { 1, 1, 1, 0.8f, 3 }, { 2, 1, 1, 0.8f, 5 },
            { 3, 1, 1, 0.8f, 7 }, { 4, 1, 1, 0.8f, 10 }, { 5, 1, 1, 0.8f, 12 } } },
        { "marks the notation does not know are rests", "Z0y.\t\xc3\xa9" "DMUx", 11, { { 10 } } },
        { "too long: 70 steps give 64", text ("", 70, 'x'), 64, allOn (64) },
        { "a hold past position 64 is not read", text ("", 64, 'x', "-"), 64, allOn (64) },
        { "blanks past position 64 are not read", text ("", 64, '.', "   x"), 64, {} },
        { "the 3-3-2 long row", "x--x--x-x--x--x-", 16,
          { { 0, 3 }, { 3, 3 }, { 6, 2 }, { 8, 3 }, { 11, 3 }, { 14, 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Left unset, because parsePattern resets every step before writing, as the next test
        // checks.
        pliven::StepArray steps;
        EXPECT_EQ (pliven::parsePattern (c.text.c_str(), steps), c.used);
        expectSteps (c, steps);
    }
}

TEST (PatternText, ResetsEveryStepBeforeWriting)
{
    pliven::StepArray steps;
    for (auto& s : steps)
        s = Step { 1, 9, 4, 0.1f, -20 };

    EXPECT_EQ (pliven::parsePattern ("", steps), 0);
    for (const auto& s : steps)
        EXPECT_EQ (s, Step {});

    for (auto& s : steps)
        s = Step { 1, 9, 4, 0.1f, -20 };
    EXPECT_EQ (pliven::parsePattern ("..u", steps), 3);
    EXPECT_EQ (steps[0], Step {});
    EXPECT_EQ (steps[2], (Step { 1, 1, 1, 0.8f, 12 }));
    EXPECT_EQ (steps[63], Step {});
}

TEST (PatternText, NullTextIsEmpty)
{
    pliven::StepArray steps;
    steps[5].on = 1;
    EXPECT_EQ (pliven::parsePattern (nullptr, steps), 0);
    EXPECT_EQ (steps[5], Step {});
}

TEST (PatternText, PlainArrayGivesTheSameSteps)
{
    // parsePattern also takes a plain array of maxSteps steps; both forms must count and write
    // alike.
    Step plain[pliven::maxSteps];
    pliven::StepArray array;
    const char* text = "X.2-d  q-.4o";
    EXPECT_EQ (pliven::parsePattern (text, plain), pliven::parsePattern (text, array));
    for (int i = 0; i < pliven::maxSteps; ++i)
        EXPECT_EQ (plain[i], array[(size_t) i]) << "step " << i;
}

TEST (PatternText, EveryByteValueIsSafe)
{
    // Every possible byte, alone and followed by holds: a rest, a sound or a hold, never more.
    for (int b = 1; b < 256; ++b)
    {
        const char text[] = { (char) b, '-', '-', 0 };
        pliven::StepArray steps;
        const int used = pliven::parsePattern (text, steps);
        // A space takes no position, so it and its holds use 2; every other byte takes one
        // position plus the two holds, and the holds can add at most two to a length.
        EXPECT_EQ (used, b == ' ' ? 2 : 3) << "byte " << b;
        EXPECT_LE (steps[0].length, 3);
        EXPECT_GE (steps[0].ratchet, 1);
        EXPECT_LE (steps[0].ratchet, 4);
    }
}

} // namespace patterntexttest
