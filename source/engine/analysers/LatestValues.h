#pragma once

#include <algorithm>
#include <cstdint>

namespace pliven
{
/** The last `size` values added, oldest overwritten, in fixed storage the audio thread may
    fill: what an analyser remembers of a track's recent hits. `values` holds `count` of them
    in no particular order. */
template <typename Value, int size>
struct LatestValues
{
    Value values[size] = {};
    int32_t count = 0, next = 0;

    void add (const Value& value) noexcept
    {
        values[next] = value;
        next = (next + 1) % size;
        count = std::min (count + 1, (int32_t) size);
    }

    const Value* begin() const noexcept { return values; }
    const Value* end() const noexcept { return values + count; }

    void clear() noexcept { *this = LatestValues {}; }
};
} // namespace pliven
