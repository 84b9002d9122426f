#include "ValueTreeReader.h"

#include <cstdint>
#include <cstring>

namespace pliven
{
namespace
{
constexpr int maxTreeDepth = 64;
constexpr int maxArrayDepth = 16;

/** Walks the stream exactly as the framework's reader consumes it, and fails on anything that
    would make that reader run past the end of the block. */
class StructureCheck
{
public:
    StructureCheck (const uint8_t* bytes, size_t length) : data (bytes), size (length) {}

    /** One tree: false when it is cut off, too deep or claims more than the block holds.
        `present` is false for the empty type that ends a list of children. */
    bool tree (int depth, bool& present)
    {
        size_t typeLength = 0;
        if (! string (typeLength))
            return false;
        present = typeLength > 0;
        if (! present)
            return true;
        if (depth > maxTreeDepth)
            return false;

        int properties = 0;
        if (! compressedInt (properties))
            return false;
        if (properties < 0)
            return true; // the reader stops this tree here
        if ((size_t) properties > remaining())
            return false;
        for (int i = 0; i < properties; ++i)
        {
            size_t nameLength = 0;
            if (! string (nameLength))
                return false;
            if (nameLength > 0 && ! value (0)) // a nameless property has no value to read
                return false;
        }

        int children = 0;
        if (! compressedInt (children))
            return false;
        if (children > 0 && (size_t) children > remaining() / 4) // a child takes at least 4 bytes
            return false;
        for (int i = 0; i < children; ++i)
        {
            bool child = false;
            if (! tree (depth + 1, child) || ! child)
                return false;
        }
        return true;
    }

private:
    size_t remaining() const { return size - position; }

    bool skip (size_t count)
    {
        if (count > remaining())
            return false;
        position += count;
        return true;
    }

    /** A zero-terminated text; its length without the terminator. */
    bool string (size_t& length)
    {
        const void* end = std::memchr (data + position, 0, remaining());
        if (end == nullptr)
            return false;
        length = (size_t) (static_cast<const uint8_t*> (end) - (data + position));
        position += length + 1;
        return true;
    }

    bool compressedInt (int& result)
    {
        result = 0;
        if (! skip (1))
            return false;
        const uint8_t sizeByte = data[position - 1];
        const int count = sizeByte & 0x7f;
        if (sizeByte == 0 || count > 4)
            return true; // read as 0
        if (! skip ((size_t) count))
            return false;
        uint32_t number = 0;
        for (int i = count; --i >= 0;)
            number = (number << 8) | data[position - (size_t) count + (size_t) i];
        result = (int) ((sizeByte & 0x80) != 0 ? 0u - number : number); // wraps as the framework's reader does
        return true;
    }

    bool value (int arrayDepth)
    {
        int length = 0;
        if (! compressedInt (length))
            return false;
        if (length <= 0)
            return true;
        if (! skip (1))
            return false;
        switch (data[position - 1])
        {
            case 1: return skip (4);                       // int
            case 2: case 3: return true;                   // bools
            case 4: case 6: return skip (8);               // double, int64
            case 7:                                        // array
            {
                if (arrayDepth >= maxArrayDepth)
                    return false;
                int count = 0;
                if (! compressedInt (count))
                    return false;
                if (count > 0 && (size_t) count > remaining())
                    return false;
                for (int i = 0; i < count; ++i)
                    if (! value (arrayDepth + 1))
                        return false;
                return true;
            }
            default: return skip ((size_t) length - 1);   // string, binary, anything else
        }
    }

    const uint8_t* data;
    size_t size;
    size_t position = 0;
};
} // namespace

juce::ValueTree readValueTree (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    bool present = false;
    StructureCheck check (static_cast<const uint8_t*> (data), size);
    if (! check.tree (0, present) || ! present)
        return {};

    return juce::ValueTree::readFromData (data, size);
}
} // namespace pliven
