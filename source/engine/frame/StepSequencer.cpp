// Step sequencing: pattern steps found against the song position with swing, the ROLL
// sixteenths, the look-ahead list of steps that must know whether the guide hits near them,
// carrying out the time-sorted events, and the fade of everything at a transport stop.

#include "Engine.h"
#include "RollStyles.h"

#include <algorithm>
#include <cmath>

namespace pliven
{
namespace
{
// Wraps any step, negative included, into 0..length-1, and needs a positive length. Example: step
// -1 with length 16 gives ((-1 % 16) + 16) % 16 = 15.
int wrapIndex (int64_t step, int length) noexcept
{
    return (int) (((step % length) + length) % length);
}

// A layer answers gaps when it is on and has a source, and is set either to trigPatternInGaps or
// to trigPattern with a track source. Such layers play only after handleStep finds no guide hit
// near the step.
bool answersGaps (const LayerParams& lp, const RenderLayer& layer) noexcept
{
    return lp.on && layer.kind != sourceEmpty
           && (lp.trig == Engine::trigPatternInGaps || (lp.trig == Engine::trigPattern && layer.kind == sourceTrack));
}
} // namespace

// An armed take waits for a step at index 0 and keeps that step's absolute number as its start.
// The take ends once a whole pattern has passed, so a start at step 32 with length 16 ends at step
// 48.
void Engine::learnStepBoundary (int64_t step, int index, int patternLength) noexcept
{
    const auto state = learnState.load();
    if (state == learnArmed && index == 0)
    {
        learnStartStep = (int32_t) step;
        learnState.store (learnRecording);
    }
    else if (state == learnRecording && step - learnStartStep >= patternLength)
    {
        endLearnRecording();
    }
}

void Engine::endLearnRecording() noexcept
{
    // The processor may arm the next take at any moment: only a take still recording ends here,
    // so a new arm is never overwritten.
    int32_t recording = learnRecording;
    if (learnState.compare_exchange_strong (recording, learnIdle))
        learnDone.store (true);
}

void Engine::patternSample (int64_t time, double beat, const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    if (params.mode != modeLayers || snapshot == nullptr)
        return;
    const int length = std::min (snapshot->length, maxSteps);
    if (length <= 0)
        return;

    const double stepBeats = 4.0 / std::max (1, snapshot->stepsPerBar);
    // boundaryTolerance lets a beat a hair short of a step boundary count as the new step.
    // Example: 16 steps per bar gives 0.25 beat per step, so beat 1.3 gives x near 5.2.
    const double x = beat / stepBeats + boundaryTolerance;
    auto s = (int64_t) std::floor (x);
    const double frac = x - (double) s;
    // With swing 0.5, x of 5.2 is odd step 5 at fraction 0.2, so it stays step 4 until x reaches
    // 5.5.
    if ((s & 1) != 0 && frac < params.swing)
        s -= 1; // an odd step starts `swing` of a step late

    // Each step acts once, because later samples inside the same step return here.
    if (s == lastStep)
        return;

    const int index = wrapIndex (s, length);
    // After a reset lastStep is negative. A first step whose fraction is above 0.02 plays nothing,
    // but it is still recorded, so the next boundary plays normally.
    const bool startedInsideStep = lastStep < 0 && frac > 0.02;
    lastStep = s;

    if (! startedInsideStep)
    {
        const double samplesPerStep = stepBeats * frame.samplesPerBeat;
        bool anyGapLayer = false;
        for (int k = 0; k < numSoundLayers; ++k)
        {
            const auto& lp = params.layers[(size_t) k];
            const auto& layer = snapshot->layers[(size_t) k];
            const auto& step = layer.steps[(size_t) index];
            // Plain pattern sample layers play at once, while gap layers are only noted.
            if (lp.on && lp.trig == trigPattern && layer.kind == sourceSample && layer.sample != nullptr && step.on != 0)
            {
                const auto id = nextId();
                triggerLayer (k, time, id, -1, 1.0f, &step, samplesPerStep, false, params, snapshot);
                pushHitEvent (beat, hitLayer, k, step.pitch, step.velocity);
            }
            anyGapLayer = anyGapLayer || answersGaps (lp, layer);
        }

        // Gap layers are decided later: the step is queued due stepSpan samples on, and it is
        // dropped if the queue is full.
        if (anyGapLayer && ! delayedSteps.full())
            delayedSteps.push ({ time, time + frame.stepSpan, index, delayedPatternStep, beat });
    }

    learnStepBoundary (s, index, length);
}

void Engine::rollSample (int64_t time, double beat, const ParamSnapshot& params) noexcept
{
    if (params.mode != modeRoll)
        return;

    const double x = 4.0 * beat + boundaryTolerance;
    auto r = (int64_t) std::floor (x);
    // Sixteenths (four per beat) swing by the clamped roll style's amount, the same way pattern
    // steps do.
    if ((r & 1) != 0 && x - (double) r < rollSwing[std::clamp (params.rollStyle, 0, numRollStyles - 1)])
        r -= 1;
    if (r == lastRollStep)
        return;

    // The first sixteenth after a start is skipped: it may have begun before the transport.
    if (lastRollStep >= 0 && ! delayedSteps.full())
        delayedSteps.push ({ time, time + frame.rollSpan, wrapIndex (r, 16), delayedRollStep, beat });
    lastRollStep = r;
}

void Engine::runDueSteps (int64_t time, const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    // Stops at the first front step that is not yet due.
    while (! delayedSteps.empty() && time >= delayedSteps.front().dueTime)
    {
        const auto step = delayedSteps.popFront();
        handleStep (step, params, snapshot);
    }
}

void Engine::handleStep (const DelayedStep& delayed, const ParamSnapshot& params, const RenderSnapshot* snapshot) noexcept
{
    if (delayed.kind == delayedRollStep)
    {
        handleRollStep (delayed, params);
        return;
    }
    if (snapshot == nullptr)
        return;

    // Example: 16 steps per bar at 48000 Hz and 120 bpm gives 0.25 * 48000 * 60 / 120 = 6000
    // samples per step and a reach of 2700. The tempo is floored at 20.
    const double samplesPerStep = (4.0 / std::max (1, snapshot->stepsPerBar)) * sampleRate * 60.0 / std::max (frame.bpm, 20.0);
    const auto reach = (int64_t) (0.45 * samplesPerStep);

    if (guideHitNear (delayed.stepTime, reach))
        return; // the guide hits near this step: the gap layers keep quiet

    const int index = std::clamp (delayed.index, 0, maxSteps - 1);
    for (int k = 0; k < numSoundLayers; ++k)
    {
        const auto& lp = params.layers[(size_t) k];
        const auto& layer = snapshot->layers[(size_t) k];
        const auto& step = layer.steps[(size_t) index];
        if (! answersGaps (lp, layer) || step.on == 0)
            continue;
        const auto id = nextId();
        // Triggered at the step's own time, not at the later due time.
        triggerLayer (k, delayed.stepTime, id, -1, 1.0f, &step, samplesPerStep, false, params, snapshot);
        pushHitEvent (delayed.beat, hitGap, k, step.pitch, step.velocity);
    }
}

void Engine::carryOut (const ScheduledEvent& event, int64_t outputTime, const ParamSnapshot& params,
                       const RenderSnapshot* snapshot) noexcept
{
    switch (event.kind)
    {
        case eventGuideVoice:
            startGuideVoice (event, outputTime);
            break;
        case eventNoteOn:
            if (snapshot != nullptr)
                layerNoteOn (event, event.time, params, snapshot);
            break;
        case eventNoteOff:
            layerNoteOff (event.layer, event.noteId);
            break;
        case eventNoteOffAll:
            // A note-off carrying one id goes to every slot.
            for (int slot = 0; slot < numSlots; ++slot)
                layerNoteOff (slot, event.noteId);
            break;
        case eventFillSegment:
            startFillSegment (event, outputTime);
            break;
        case eventFadeAll:
            fadeAll();
            break;
        default:
            break;
    }
}

void Engine::fadeAll() noexcept
{
    // This per-sample factor reaches exp(-6.9), about 0.001 or -60 dB, after 12 ms, which is 576
    // samples at 48000 Hz.
    const float releaseFactor = (float) std::exp (-6.9 / (0.012 * sampleRate));
    for (auto& v : guideVoices)
        if (v.active)
        {
            v.released = true;
            v.releaseFactor = releaseFactor;
        }

    for (auto& slot : layerState)
        slot.fadeAll();
}

void Engine::handleStop (int64_t time) noexcept
{
    // The fade and the fill segment are queued as events at the stop time, while the step queue
    // and step trackers are cleared at once.
    ScheduledEvent fade;
    fade.time = time;
    fade.kind = eventFadeAll;
    pushEvent (fade);

    ScheduledEvent dry;
    dry.time = time;
    dry.kind = eventFillSegment;
    dry.fillOp = 0;
    dry.samplesPerBeat = frame.samplesPerBeat;
    dry.samplesPerBar = frame.beatsPerBar * frame.samplesPerBeat;
    pushEvent (dry);

    delayedSteps.clear();
    // -1 makes the next start count as fresh, so patternSample may skip a step entered late and
    // rollSample skips its first sixteenth.
    lastStep = lastRollStep = lastFillSegment = -1;
    for (auto& h : heldClip)
        h = HeldNote {};

    endLearnRecording();
}
} // namespace pliven
