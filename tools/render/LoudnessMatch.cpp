#include "LoudnessMatch.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace marvokin::render
{

std::optional<double> loudnessMatchGainDb (const LoudnessFigures& input, const LoudnessFigures& output)
{
    if (! std::isfinite (input.integratedLufs) || ! std::isfinite (output.integratedLufs))
        return std::nullopt;
    return input.integratedLufs - output.integratedLufs;
}

juce::String writeScaledCopy (const juce::File& source, const juce::File& destination, double gainDb,
                              LoudnessAnalysis& measured)
{
    constexpr int kChunk = 65536;
    juce::WavAudioFormat wav;

    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (source.createInputStream().release(), true));
    if (reader == nullptr)
        return "cannot read back " + source.getFullPathName();

    auto stream = destination.createOutputStream();
    if (stream == nullptr)
        return "cannot write " + destination.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels, 32, {}, 0));
    if (writer == nullptr)
        return "cannot write " + destination.getFullPathName();
    stream.release(); // the writer owns it now

    // One multiply per sample on the float samples as rendered: the loudness moves by exactly
    // gainDb, up to blocks crossing the absolute gate.
    const auto gain = (float) std::pow (10.0, gainDb / 20.0);
    juce::AudioBuffer<float> chunk ((int) reader->numChannels, kChunk);
    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += kChunk)
    {
        const int n = (int) std::min<juce::int64> (kChunk, reader->lengthInSamples - pos);
        if (! reader->read (&chunk, 0, n, pos, true, true))
            return "reading back " + source.getFullPathName() + " failed";
        chunk.applyGain (0, n, gain);
        measured.add (chunk, 0, n);
        if (! writer->writeFromAudioSampleBuffer (chunk, 0, n))
            return "writing " + destination.getFullPathName() + " failed";
    }
    return {};
}

} // namespace marvokin::render
