#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace pliven
{
/** Keeps JUCE's message thread waiting from hold() until this object is destroyed, when the
    calling thread is another thread. The processor's timer and its parameter tree's timer run
    their callbacks on the message thread, and stopping a timer from another thread does not wait
    for a callback already running; so a processor destroyed on a host's thread holds the message
    thread still until its last member is gone.

    Only where JUCE's plug-in client runs a message thread of its own beside the host's (Linux):
    it takes the same lock around the same destruction there. Elsewhere the host's UI thread is
    JUCE's message thread, and nothing waits. */
class MessageThreadHold
{
public:
    void hold()
    {
       #if JUCE_LINUX || JUCE_BSD
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && ! juce::MessageManager::existsAndIsLockedByCurrentThread())
            lock = std::make_unique<juce::MessageManagerLock>();
       #endif
    }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;
};
} // namespace pliven
