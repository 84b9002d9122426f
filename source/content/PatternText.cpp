#include "PatternText.h"

namespace pliven
{
namespace
{
struct StepMark
{
    float velocity;
    int8_t pitch;
    uint8_t ratchet;
};

/** The mark a sounding character writes; false for rests, holds and blanks. */
bool soundingMark (char c, StepMark& mark) noexcept
{
    switch (c)
    {
        case 'X': mark = { 1.0f, 0, 1 }; return true;
        case 'x': mark = { 0.8f, 0, 1 }; return true;
        case 'o': mark = { 0.5f, 0, 1 }; return true;
        case '2': mark = { 0.8f, 0, 2 }; return true;
        case '3': mark = { 0.8f, 0, 3 }; return true;
        case '4': mark = { 0.8f, 0, 4 }; return true;
        case 'd': mark = { 0.8f, -12, 1 }; return true;
        case 'm': mark = { 0.8f, 3, 1 }; return true;
        case 'q': mark = { 0.8f, 5, 1 }; return true;
        case 'f': mark = { 0.8f, 7, 1 }; return true;
        case 's': mark = { 0.8f, 10, 1 }; return true;
        case 'u': mark = { 0.8f, 12, 1 }; return true;
        default: return false;
    }
}

constexpr uint8_t longestStep = 16;

int parseInto (const char* text, Step* steps) noexcept
{
    for (int i = 0; i < maxSteps; ++i)
        steps[i] = Step {};

    if (text == nullptr)
        return 0;

    int position = 0;
    Step* lastSounding = nullptr;

    for (const char* c = text; *c != 0 && position < maxSteps; ++c)
    {
        if (*c == ' ')
            continue;

        if (*c == '-')
        {
            if (lastSounding != nullptr && lastSounding->length < longestStep)
                ++lastSounding->length;
            ++position;
            continue;
        }

        StepMark mark {};
        if (soundingMark (*c, mark))
        {
            auto& step = steps[position];
            step.on = 1;
            step.length = 1;
            step.ratchet = mark.ratchet;
            step.velocity = mark.velocity;
            step.pitch = mark.pitch;
            lastSounding = &step;
        }
        // Any other character is a rest; the last sounding step stays what it was, so a hold
        // after a rest still lengthens the step before the rest.
        ++position;
    }

    return position;
}
} // namespace

int parsePattern (const char* text, StepArray& steps) noexcept
{
    return parseInto (text, steps.data());
}

int parsePattern (const char* text, Step (&steps)[maxSteps]) noexcept
{
    return parseInto (text, steps);
}
} // namespace pliven
