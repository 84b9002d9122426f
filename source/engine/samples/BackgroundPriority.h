#pragma once

namespace pliven
{
/** Puts the calling thread below the threads that load, apply and draw, so that work that can
    wait (a bank's copies) never delays a sample that is about to play. */
void lowerCurrentThreadPriority() noexcept;
} // namespace pliven
