// libFuzzer target: arbitrary bytes as an audio file, opened and read from memory the way the
// renderer reads its input (tools/render/AudioInput: WAV, AIFF and FLAC through JUCE's readers,
// in blocks of 512 frames, in order). Run by scripts/fuzz-audio.
//
// A file that opens must have a layout and rate the renderer handles and a length that is not
// negative; one that does not, or that turns out damaged while it is read, must say why in one
// line. The sanitizers catch the rest: reading out of bounds, overflows, leaks; libFuzzer catches
// a hang (-timeout) and an allocation beyond what a small file needs (-malloc_limit_mb).

#include "AudioInput.h"

#include <cstdio>
#include <cstdlib>

namespace
{

using marvokin::render::AudioInput;

[[noreturn]] void fail (const juce::String& what)
{
    std::fprintf (stderr, "audio fuzz: %s\n", what.toRawUTF8());
    std::abort();
}

void checkMessage (const juce::String& error)
{
    if (error.isEmpty() || error.containsAnyOf ("\r\n"))
        fail ("a refused or damaged file must say why, in one line: '" + error + "'");
}

constexpr int blockFrames = 512;
// A small file may rightly hold hours (a FLAC file of silence takes a few bytes a second): past
// this many frames, reading on would only find out how long it takes.
constexpr juce::int64 maxFramesRead = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    auto input = AudioInput::open (std::make_unique<juce::MemoryInputStream> (data, size, false), "fuzzed", error);
    if (input == nullptr)
    {
        checkMessage (error);
        return 0;
    }

    const auto channels = input->numChannels();
    if (channels < 1 || channels > AudioInput::maxChannels || ! (input->sampleRate() >= AudioInput::minSampleRate)
        || ! (input->sampleRate() <= AudioInput::maxSampleRate) || input->lengthInFrames() < 0)
        fail ("opened with " + juce::String (channels) + " channels at " + juce::String (input->sampleRate()) + " Hz, "
              + juce::String (input->lengthInFrames()) + " frames");

    juce::AudioBuffer<float> block (channels, blockFrames);
    const auto length = std::min (input->lengthInFrames(), maxFramesRead);
    for (juce::int64 start = 0; start < length; start += blockFrames)
    {
        const auto n = (int) std::min<juce::int64> (blockFrames, length - start);
        block.clear();
        if (! input->read (block, n, start, error))
        {
            checkMessage (error);
            break;
        }
    }
    return 0;
}
