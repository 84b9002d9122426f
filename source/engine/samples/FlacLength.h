#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace pliven
{
/** The length a FLAC stream's last frames show (the last frame's first sample plus its block
    size), when its STREAMINFO leaves the length unknown (0 frames) or declares more than that.
    With an unknown length the framework's reader would decode the whole stream just to count
    its frames, and a stream of constant blocks packs thousands of frames into a byte; with a
    length declared beyond the last frame (a cut download, a damaged header) it would pad the
    sound with silence up to that length. -1 when the stream is not FLAC, when its declared
    length is no more than its frames show, or when no two consecutive frame headers are found
    near its end. The stream's position is left where it was. */
int64_t correctedFlacLength (juce::InputStream& stream);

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
