#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace pliven
{
/** The length of a FLAC stream whose STREAMINFO leaves it unknown (0 frames), read from the
    headers of its last frames: the last frame's first sample plus its block size. The
    framework's reader would otherwise decode the whole stream to count its frames, and a
    stream of constant blocks packs thousands of frames into a byte. -1 when the stream is not
    FLAC, declares its length, or no two consecutive frame headers are found near its end.
    The stream's position is left where it was. */
int64_t undeclaredFlacLength (juce::InputStream& stream);

/** Reads through to a FLAC stream but shows `frames` as the length its STREAMINFO declares. */
class DeclaredFlacLengthStream : public juce::InputStream
{
public:
    DeclaredFlacLengthStream (std::unique_ptr<juce::InputStream> source, int64_t frames);

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    int read (void* dest, int numBytes) override;
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

private:
    std::unique_ptr<juce::InputStream> source;
    uint8_t declared[5] {}; // bytes 21 to 25 of the stream, with the length written in
};
} // namespace pliven
