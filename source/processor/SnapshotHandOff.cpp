// The hand-off of the model to the audio thread: immutable render snapshots and guide clip
// snapshots travel to it by atomic exchange and come back through two single-producer
// single-consumer queues to be freed on the message thread.

#include "PlivenProcessor.h"

#include "MidiImport.h"
#include "SampleAnalysis.h"
#include "SampleData.h"

#include <algorithm>
#include <cmath>

pliven::RenderSnapshot* PlivenProcessor::buildRenderSnapshot() const
{
    const std::lock_guard<std::mutex> lock (modelMutex);
    return buildSnapshotOfModel();
}

pliven::RenderSnapshot* PlivenProcessor::buildSnapshotOfModel() const
{
    auto snapshot = std::make_unique<pliven::RenderSnapshot>();
    snapshot->stepsPerBar = pattern.stepsPerBar;
    snapshot->length = std::clamp (pattern.length, 1, pliven::maxSteps);
    snapshot->fill = fill;

    for (size_t slot = 0; slot < layers.size(); ++slot)
    {
        const auto& layer = layers[slot];
        auto& out = snapshot->layers[slot];
        out.kind = std::clamp (layer.source, 0, 2);
        out.steps = layer.steps;
        if (out.kind != pliven::sourceSample)
            continue;
        if (layer.sample == nullptr)
        {
            out.kind = pliven::sourceEmpty;
            continue;
        }

        const auto& sample = *layer.sample;
        out.sample = layer.sample;
        const int frames = std::max (0, sample.frames);
        out.start = std::clamp (layer.start, 0, std::max (0, frames - pliven::minRegionFrames));
        // The end never passes the last frame: a sample shorter than the shortest region gets a
        // region the voices refuse to play rather than one they would read past.
        const int e = layer.end > layer.start ? layer.end : frames;
        out.end = std::min (std::max (e, out.start + pliven::minRegionFrames), frames);

        int count = 0;
        out.slices[(size_t) count++] = out.start;
        for (const auto g : layer.slices)
        {
            if (count >= pliven::maxSnapshotSlices)
                break;
            if (g > out.start && g < out.end - pliven::minRegionFrames)
                out.slices[(size_t) count++] = g;
        }
        std::sort (out.slices.begin(), out.slices.begin() + count);
        out.sliceCount = count;

        for (int k = 0; k < count; ++k)
        {
            const int from = out.slices[(size_t) k];
            const int to = k + 1 < count ? out.slices[(size_t) k + 1] : out.end;
            out.slicePitch[(size_t) k] = pliven::regionPitch (sample, from, std::min (to, frames));
        }

        bool locked = false;
        out.loopBeats = loopBeats (layer, locked);
        out.tempoLocked = locked;

        if (layer.root >= 0)
            out.rootNote = (float) layer.root;
        else if (sample.rootPitch >= 0.0f)
            out.rootNote = sample.rootPitch;
        else
            out.rootNote = 60.0f;
    }
    return snapshot.release();
}

// A snapshot is built and handed over under the model mutex: of two threads publishing at once
// (a host's restore and an edit on the message thread), the one that saw the newer model hands
// its snapshot over last, so an older model never replaces a newer one. A snapshot the audio
// thread never took is freed at once, outside the lock, by the thread that replaced it.
void PlivenProcessor::publishSnapshot()
{
    const double tempo = engine.tempo.load();
    std::unique_ptr<pliven::RenderSnapshot> replaced;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        snapshotTempo = std::isfinite (tempo) ? std::max (tempo, 20.0) : 20.0;
        replaced.reset (pendingSnapshot.exchange (buildSnapshotOfModel()));
    }
    ++revision;
}

void PlivenProcessor::publishClip()
{
    std::unique_ptr<pliven::ClipSnapshot> replaced;
    {
        const std::lock_guard<std::mutex> lock (modelMutex);
        replaced.reset (pendingClip.exchange (pliven::buildClipSnapshot (guideClip)));
    }
    ++revision;
}

void PlivenProcessor::freeReturnedObjects()
{
    pliven::RenderSnapshot* snapshot = nullptr;
    while (snapshotReturnQueue.pop (snapshot))
        delete snapshot;

    pliven::ClipSnapshot* clip = nullptr;
    while (clipReturnQueue.pop (clip))
        delete clip;
}

void PlivenProcessor::releaseSnapshots()
{
    delete pendingSnapshot.exchange (nullptr);
    delete currentSnapshot.exchange (nullptr);
    delete retiredSnapshot.exchange (nullptr);
    delete pendingClip.exchange (nullptr);
    delete currentClip.exchange (nullptr);
    freeReturnedObjects();
}

PlivenProcessor::HandOffState PlivenProcessor::getHandOffState() const noexcept
{
    HandOffState state;
    state.pending = pendingSnapshot.load();
    state.current = currentSnapshot.load();
    state.retired = retiredSnapshot.load();
    state.pendingClip = pendingClip.load();
    state.currentClip = currentClip.load();
    state.queuedSnapshots = snapshotReturnQueue.size();
    state.queuedClips = clipReturnQueue.size();
    return state;
}
