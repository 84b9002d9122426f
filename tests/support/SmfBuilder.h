#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Builds Standard MIDI Files byte by byte, so tests can make valid, odd and broken files.
namespace smf
{
using Bytes = std::vector<uint8_t>;

inline void putVarLen (Bytes& out, uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do
    {
        groups[count++] = uint8_t (value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back (uint8_t (groups[count] | (count > 0 ? 0x80 : 0)));
}

inline void put32 (Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (uint8_t (value >> shift));
}

inline void put16 (Bytes& out, uint16_t value)
{
    out.push_back (uint8_t (value >> 8));
    out.push_back (uint8_t (value));
}

/** One track; events must be added in time order. */
struct Track
{
    Bytes data;
    uint32_t lastTick = 0;

    Track& event (uint32_t tick, std::initializer_list<uint8_t> bytes)
    {
        putVarLen (data, tick - lastTick);
        lastTick = tick;
        data.insert (data.end(), bytes);
        return *this;
    }
    Track& noteOn (uint32_t tick, int channel, int note, int velocity)
    {
        return event (tick, { uint8_t (0x90 | (channel - 1)), uint8_t (note), uint8_t (velocity) });
    }
    Track& noteOff (uint32_t tick, int channel, int note)
    {
        return event (tick, { uint8_t (0x80 | (channel - 1)), uint8_t (note), 64 });
    }
    Track& note (uint32_t tick, uint32_t length, int channel, int note, int velocity = 100)
    {
        return noteOn (tick, channel, note, velocity).noteOff (tick + length, channel, note);
    }
    Track& end (uint32_t tick) { return event (tick < lastTick ? lastTick : tick, { 0xff, 0x2f, 0x00 }); }
};

/** A whole file: header with the given division (positive: ticks per quarter note; a negative
    SMPTE frame rate in the high byte for SMPTE timing), then the tracks, then any extra chunk
    bytes (counted as further tracks when extraChunks > 0). */
inline Bytes file (const std::vector<Track>& tracks, uint16_t division, const Bytes& extra = {}, int extraChunks = 0)
{
    Bytes out { 'M', 'T', 'h', 'd' };
    put32 (out, 6);
    put16 (out, tracks.size() + (size_t) extraChunks > 1 ? 1 : 0);
    put16 (out, uint16_t (tracks.size() + (size_t) extraChunks));
    put16 (out, division);
    for (const auto& track : tracks)
    {
        out.insert (out.end(), { 'M', 'T', 'r', 'k' });
        put32 (out, (uint32_t) track.data.size());
        out.insert (out.end(), track.data.begin(), track.data.end());
    }
    out.insert (out.end(), extra.begin(), extra.end());
    return out;
}

/** A chunk of an unknown type that readers skip: "JUNK", its size, then zeros. */
inline Bytes junkChunk (uint32_t payload)
{
    Bytes out { 'J', 'U', 'N', 'K' };
    put32 (out, payload);
    out.resize (out.size() + payload, 0);
    return out;
}
} // namespace smf
