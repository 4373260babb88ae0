#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace marvokin::render
{

/** An audio file that the renderer reads: WAV, AIFF or FLAC through JUCE's readers, with the
    checks that a file from anywhere needs. Its header is checked before any sample is read, and
    a file whose audio ends before its header says is reported as damaged when the reading gets
    there, rather than padded with silence for as long as the header claims. */
class AudioInput
{
public:
    static constexpr int maxChannels = 64;
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

    /** Opens the file in `stream`; `name` names it in messages. Gives null, and one line in
        `error`, when it is not a WAV, AIFF or FLAC file JUCE can read (no channels, no sample
        rate, a header cut short), has more than maxChannels channels or a sample rate outside
        minSampleRate to maxSampleRate, holds WAV or AIFF samples of a size other than 8, 16, 24
        or 32 bits, or claims more WAV or AIFF frames than the file has bytes for. Reads only the
        header, and allocates nothing in proportion to what it claims. */
    static std::unique_ptr<AudioInput> open (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                                             juce::String& error);

    int numChannels() const noexcept { return (int) reader->numChannels; }
    double sampleRate() const noexcept { return reader->sampleRate; }
    /** Frames, as the header gives them. */
    juce::int64 lengthInFrames() const noexcept { return reader->lengthInSamples; }

    /** Reads `numFrames` frames from frame `start` into the first channels of `block` (which has
        numChannels() channels and room for them); frames past the length read as zeros. False,
        with one line in `error`, when the file turns out to end before its header says. Frames
        are read in order, each once, as the renderer does. */
    bool read (juce::AudioBuffer<float>& block, int numFrames, juce::int64 start, juce::String& error);

    ~AudioInput();

private:
    class WatchedStream;

    AudioInput (std::unique_ptr<juce::AudioFormatReader>, WatchedStream&, const juce::String& name);

    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedStream& stream; // owned by the reader
    juce::String name;
};

} // namespace marvokin::render
