#include "ChunkGuard.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace pliven
{
namespace
{
using Tag = std::array<char, 4>;

/** Random access to the first bytes of a stream: every read says whether it got all it asked. */
class ByteWindow
{
public:
    explicit ByteWindow (juce::InputStream& s) : stream (s), size (std::max<int64_t> (0, s.getTotalLength())) {}

    int64_t length() const { return size; }

    bool read (int64_t position, void* dest, int bytes)
    {
        if (position < 0 || position + bytes > size || ! stream.setPosition (position))
            return false;
        return stream.read (dest, bytes) == bytes;
    }

    bool tag (int64_t position, Tag& out) { return read (position, out.data(), 4); }

    bool littleEndian32 (int64_t position, uint32_t& value)
    {
        uint8_t b[4];
        if (! read (position, b, 4))
            return false;
        value = (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
        return true;
    }

    bool littleEndian64 (int64_t position, uint64_t& value)
    {
        uint32_t low = 0, high = 0;
        if (! littleEndian32 (position, low) || ! littleEndian32 (position + 4, high))
            return false;
        value = (uint64_t) low | ((uint64_t) high << 32);
        return true;
    }

    bool bigEndian (int64_t position, int bytes, uint32_t& value)
    {
        uint8_t b[4];
        if (bytes > 4 || ! read (position, b, bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | b[i];
        return true;
    }

private:
    juce::InputStream& stream;
    int64_t size;
};

bool is (const Tag& tag, const char* name)
{
    return std::memcmp (tag.data(), name, 4) == 0;
}

bool isOneOf (const Tag& tag, std::initializer_list<const char*> names)
{
    for (auto* name : names)
        if (is (tag, name))
            return true;
    return false;
}

/** A chunk the framework's readers load whole into memory. */
bool loadedWhole (const Tag& tag)
{
    return isOneOf (tag, { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn", "MARK", "COMT", "cate" });
}

/** How the reader fares with one chunk of `length` bytes whose body starts at `body`. */
enum class Chunk { fits, endsTheWalk, refused };

Chunk checkChunk (const Tag& tag, int64_t body, uint64_t length, int64_t streamLength)
{
    // A missing pad byte after the last chunk is forgiven: the unpadded length is checked.
    const bool pastTheEnd = length > (uint64_t) (streamLength - body);
    if (! loadedWhole (tag))
        return pastTheEnd ? Chunk::endsTheWalk : Chunk::fits; // skipped, or read only as far as it goes
    return pastTheEnd || length > (uint64_t) maxMetadataChunkBytes ? Chunk::refused : Chunk::fits;
}

bool wavChunksFit (ByteWindow& in, bool rf64)
{
    Tag tag {};
    if (! in.tag (8, tag) || ! is (tag, "WAVE"))
        return true; // the reader refuses it

    uint64_t end = 0;
    uint64_t rf64DataLength = 0; // RF64 keeps the real size of its data chunk in "ds64"
    int64_t position = 12;
    if (rf64)
    {
        uint32_t length = 0;
        uint64_t riffLength = 0;
        if (! in.tag (12, tag) || ! is (tag, "ds64") || ! in.littleEndian32 (16, length) || length < 28)
            return true; // the reader reads no chunk at all
        if (! in.littleEndian64 (20, riffLength) || ! in.littleEndian64 (28, rf64DataLength))
            return true; // cut inside "ds64": the reader stops there
        end = riffLength + 8;
        position = 20 + (int64_t) length + (length & 1);
    }
    else
    {
        uint32_t riffLength = 0;
        in.littleEndian32 (4, riffLength);
        end = (uint64_t) riffLength + 8;
    }

    // The reader walks up to the end the RIFF header names, or until the stream runs out.
    while ((uint64_t) position < end && position + 8 <= in.length())
    {
        uint32_t length32 = 0;
        in.tag (position, tag);
        in.littleEndian32 (position + 4, length32);
        const int64_t body = position + 8;
        uint64_t length = length32;
        if (is (tag, "data") && rf64 && rf64DataLength > 0)
            length = rf64DataLength;
        if (const auto chunk = checkChunk (tag, body, length, in.length()); chunk != Chunk::fits)
            return chunk == Chunk::endsTheWalk;
        position = body + (int64_t) length + (int64_t) (length & 1);
    }
    return true;
}

bool aiffChunksFit (ByteWindow& in)
{
    Tag tag {};
    uint32_t formLength = 0;
    if (! in.bigEndian (4, 4, formLength) || ! in.tag (8, tag) || ! isOneOf (tag, { "AIFF", "AIFC" }))
        return true; // the reader refuses it

    // The reader takes the FORM length as a signed number and walks chunks without pad bytes.
    const int64_t end = 8 + (int64_t) (int32_t) formLength;
    int64_t position = 12;
    while (position < end && position + 8 <= in.length())
    {
        uint32_t length = 0;
        in.tag (position, tag);
        in.bigEndian (position + 4, 4, length);
        const int64_t body = position + 8;
        if (const auto chunk = checkChunk (tag, body, length, in.length()); chunk != Chunk::fits)
            return chunk == Chunk::endsTheWalk;
        position = body + length;
    }
    return true;
}

bool flacBlocksFit (ByteWindow& in)
{
    int64_t position = 4;
    for (;;)
    {
        uint32_t header = 0;
        if (! in.bigEndian (position, 4, header))
            return false; // the metadata never ends
        const uint32_t length = header & 0xffffff;
        if (length > (uint64_t) (in.length() - position - 4))
            return false;
        position += 4 + length;
        if ((header & 0x80000000u) != 0)
            return true;
    }
}
} // namespace

bool audioChunksFit (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    ByteWindow in (stream);
    Tag magic {};
    bool fits = true;
    if (in.tag (0, magic))
    {
        if (is (magic, "RIFF") || is (magic, "RF64"))
            fits = wavChunksFit (in, is (magic, "RF64"));
        else if (is (magic, "FORM"))
            fits = aiffChunksFit (in);
        else if (is (magic, "fLaC"))
            fits = flacBlocksFit (in);
    }
    stream.setPosition (start);
    return fits;
}

bool audioChunksFit (const juce::File& file)
{
    juce::FileInputStream stream (file);
    return ! stream.openedOk() || audioChunksFit (stream); // what cannot be opened, no reader reads
}

bool midiChunksFit (const void* data, size_t size)
{
    if (data == nullptr)
        return true;
    juce::MemoryInputStream stream (data, size, false);
    ByteWindow in (stream);

    // The header chunk comes first, or within the first words of a RIFF wrapper.
    Tag tag {};
    int64_t position = 0;
    if (in.tag (0, tag) && is (tag, "RIFF"))
        for (int64_t word = 4; word <= 32; word += 4)
            if (in.tag (word, tag) && is (tag, "MThd"))
            {
                position = word;
                break;
            }

    while (position + 8 <= in.length())
    {
        uint32_t length = 0;
        in.bigEndian (position + 4, 4, length);
        const int64_t body = position + 8;
        if (length > (uint64_t) (in.length() - body))
            return false;
        position = body + length;
    }
    return true;
}
} // namespace pliven
