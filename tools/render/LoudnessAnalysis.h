#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <memory>
#include <vector>

namespace marvokin::render
{

/** What a whole file measures: integrated loudness (LUFS), loudness range (LU) and true peak
    (dBTP, the largest over the channels). Silence gives -inf for loudness and peak. */
struct LoudnessFigures
{
    double integratedLufs;
    double rangeLu;
    double truePeakDbtp;
};

/** Measures a signal fed to it in pieces with libebur128 (gated integrated loudness, loudness
    range, true peak by oversampling), with the library's standard channel weights. */
class LoudnessAnalysis
{
public:
    /** Throws std::runtime_error when the library cannot measure this layout or rate. */
    LoudnessAnalysis (int numChannels, double sampleRate);
    ~LoudnessAnalysis();

    /** Adds `numSamples` samples of every channel of `audio` from `start` on. */
    void add (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    LoudnessFigures figures() const;

private:
    struct Release
    {
        void operator() (ebur128_state* state) const noexcept;
    };
    std::unique_ptr<ebur128_state, Release> state;
    int numChannels;
    std::vector<float> interleaved;
};

/** "-14.23 LUFS, range 5.10 LU, true peak -0.31 dBTP" */
juce::String describe (const LoudnessFigures& figures);

} // namespace marvokin::render
