#include "FlacLength.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pliven
{
namespace
{
constexpr int64_t tailBytes = int64_t (4) << 20; // room for a few of the largest frames FLAC allows
constexpr int64_t totalSamplesOffset = 21;       // "fLaC", a block header, then STREAMINFO's 36-bit count at bytes 13 to 17

struct FrameHeader
{
    uint64_t number = 0;   // the frame's index (fixed block size) or its first sample (variable)
    bool variable = false;
    uint32_t blockSize = 0;
};

uint8_t crc8 (const uint8_t* data, size_t size)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

/** A frame header at p whose fields are valid and whose CRC-8 matches. */
std::optional<FrameHeader> frameHeaderAt (const uint8_t* p, size_t available)
{
    if (available < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8)
        return {};
    FrameHeader header;
    header.variable = (p[1] & 1) != 0;
    const int sizeCode = p[2] >> 4, rateCode = p[2] & 15, channels = p[3] >> 4, sampleSize = (p[3] >> 1) & 7;
    if (sizeCode == 0 || rateCode == 15 || channels > 10 || sampleSize == 3 || (p[3] & 1) != 0)
        return {};

    // The number, coded as in UTF-8: the leading ones of the first byte count its bytes (seven
    // only for the 36-bit sample numbers of variable block sizes).
    size_t at = 4;
    const uint8_t first = p[at++];
    int ones = 0;
    while (ones < 8 && (first & (0x80 >> ones)) != 0)
        ++ones;
    if (ones == 1 || ones == 8 || (ones == 7 && ! header.variable))
        return {};
    const int continuation = ones == 0 ? 0 : ones - 1;
    header.number = ones == 0 ? first : (uint64_t) (first & (0x7f >> ones));
    if (at + (size_t) continuation + 5 > available)
        return {};
    for (int i = 0; i < continuation; ++i, ++at)
    {
        if ((p[at] & 0xc0) != 0x80)
            return {};
        header.number = (header.number << 6) | (p[at] & 0x3f);
    }

    if (sizeCode == 1)
        header.blockSize = 192;
    else if (sizeCode <= 5)
        header.blockSize = 576u << (sizeCode - 2);
    else if (sizeCode == 6)
        header.blockSize = p[at++] + 1u;
    else if (sizeCode == 7)
    {
        header.blockSize = (((uint32_t) p[at] << 8) | p[at + 1]) + 1u;
        at += 2;
    }
    else
        header.blockSize = 256u << (sizeCode - 8);
    at += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14 ? 2 : 0);

    if (crc8 (p, at) != p[at])
        return {};
    return header;
}

bool readAt (juce::InputStream& stream, int64_t position, void* dest, int bytes)
{
    return stream.setPosition (position) && stream.read (dest, bytes) == bytes;
}

/** The 36-bit length STREAMINFO declares (0: unknown); -1 when the stream is not FLAC. */
int64_t declaredLength (juce::InputStream& stream)
{
    uint8_t head[26];
    if (! readAt (stream, 0, head, (int) sizeof (head)) || std::memcmp (head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0)
        return -1;
    return (int64_t) (((uint64_t) (head[21] & 0x0f) << 32) | ((uint64_t) head[22] << 24) | ((uint64_t) head[23] << 16)
                      | ((uint64_t) head[24] << 8) | head[25]);
}

/** The length the frame headers near the end of the stream show; -1 when none is found. */
int64_t lengthFromTail (juce::InputStream& stream)
{
    const int64_t size = stream.getTotalLength();
    const int64_t start = std::max<int64_t> (42, size - tailBytes);
    if (size <= start)
        return -1;
    std::vector<uint8_t> tail ((size_t) (size - start));
    if (! readAt (stream, start, tail.data(), (int) tail.size()))
        return -1;

    // The furthest-reaching frame header that follows on from an earlier one: a header-like run
    // of bytes inside audio data rarely passes the CRC, and one that does and also continues the
    // numbering carries the number of a real frame, or of the frame after the last. Taking the
    // furthest rather than the last found means such a run can never cut the stream short.
    std::unordered_map<uint64_t, uint32_t> followers; // the number a next frame would carry -> this frame's block size
    int64_t length = -1;
    bool onlyFirstFrame = true;
    for (size_t i = 0; i + 1 < tail.size(); ++i)
    {
        const auto header = frameHeaderAt (tail.data() + i, tail.size() - i);
        if (! header)
            continue;
        const uint64_t follower = header->variable ? header->number + header->blockSize : header->number + 1;
        if (const auto previous = followers.find (header->number); previous != followers.end())
        {
            const uint64_t firstSample = header->variable ? header->number : header->number * previous->second;
            const auto reach = (int64_t) std::min<uint64_t> (firstSample + header->blockSize, (uint64_t (1) << 36) - 1);
            length = std::max (length, reach);
            onlyFirstFrame = false;
        }
        else if (onlyFirstFrame && header->number == 0)
        {
            length = header->blockSize; // a stream of one frame, so far
        }
        followers.emplace (follower, header->blockSize);
    }
    return length;
}
} // namespace

int64_t correctedFlacLength (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    int64_t corrected = -1;
    if (const auto declared = declaredLength (stream); declared >= 0)
        if (const auto shown = lengthFromTail (stream); shown >= 0 && (declared == 0 || shown < declared))
            corrected = shown;
    stream.setPosition (start);
    return corrected;
}

DeclaredFlacLengthStream::DeclaredFlacLengthStream (std::unique_ptr<juce::InputStream> s, int64_t frames)
    : source (std::move (s))
{
    const auto start = source->getPosition();
    readAt (*source, totalSamplesOffset, declared, (int) sizeof (declared));
    source->setPosition (start);
    const auto count = (uint64_t) std::clamp<int64_t> (frames, 0, (int64_t (1) << 36) - 1);
    declared[0] = (uint8_t) ((declared[0] & 0xf0) | (count >> 32));
    for (int i = 0; i < 4; ++i)
        declared[1 + i] = (uint8_t) (count >> (24 - 8 * i));
}

int DeclaredFlacLengthStream::read (void* dest, int numBytes)
{
    const auto position = source->getPosition();
    const int got = source->read (dest, numBytes);
    for (int64_t i = std::max<int64_t> (position, totalSamplesOffset); i < std::min<int64_t> (position + got, totalSamplesOffset + 5); ++i)
        static_cast<uint8_t*> (dest)[i - position] = declared[i - totalSamplesOffset];
    return got;
}
} // namespace pliven
