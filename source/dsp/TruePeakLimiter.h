#pragma once

#include "TruePeakDetector.h"

#include <vector>

namespace marvokin
{

/** The path of a TruePeakLimiter's gain. */
struct TruePeakLimiterDesign
{
    int holdSamples = 4;          // the gain stays at a peak's level this far either side of it
    int attackSamples = 28;       // ...and falls to it over this many samples before
    double releaseSeconds = 0.05; // time constant of the recovery after the hold
    double marginDb = 0.05;       // the detector aims this far below the ceiling

    /** How long the signal must wait for its gain: the detector's delay, the hold and the fall. */
    constexpr int lookAheadSamples() const noexcept
    {
        return TruePeakDetector::kDelay + holdSamples + attackSamples - 1;
    }
};

/** A stereo-linked look-ahead limiter that holds a signal's true peak at a ceiling.

    The detector (TruePeakDetector) finds every inter-sample peak above the ceiling, as both the
    ideal reconstruction and the BS.1770 meters read it; each peak sets the gain it needs
    (ceiling / peak), a sliding minimum holds that gain across the peak and the attack before it,
    a release lets it recover exponentially after, and two moving averages turn the steps into
    smooth ramps that are already down when the peak arrives. Every averaged value lies below the
    gain a covered peak needs, so the gain never lets a detected peak through; the signal is to be
    delayed by lookAheadSamples() and multiplied by the gains.

    The constructor sizes everything; prepare(), reset() and process() never allocate or lock. */
class TruePeakLimiter
{
public:
    explicit TruePeakLimiter (const TruePeakLimiterDesign& design);

    const TruePeakLimiterDesign& getDesign() const noexcept { return design; }
    int lookAheadSamples() const noexcept { return design.lookAheadSamples(); }

    /** Sets the detector and the release for `sampleRate` (Hz) and clears everything. */
    void prepare (double sampleRate) noexcept;

    /** Forgets the signal: the gain is 1 and the history silence. */
    void reset() noexcept;

    /** Takes n samples of `numChannels` (1 or 2) channels of the signal to limit and writes the
        n gains for the samples that arrived lookAheadSamples() earlier: multiplied by them, the
        signal's true peak stays at or below `ceiling` (linear). */
    void process (const float* const* in, int numChannels, int n, float ceiling, float* gains) noexcept;

private:
    static constexpr int kChunk = 256;
    static constexpr double kSettled = 1.0e-5; // a gain this close to 1 has recovered (-0.0001 dB)

    /** minimum[i] = the smallest of needs[i .. i + window), for i in [0, n): by doubling runs. */
    void slidingMinimum (int n) noexcept;

    TruePeakLimiterDesign design;
    int window;           // the sliding minimum's length: the fall and the hold either side
    int lengthA, lengthB; // the two moving averages, together attackSamples long
    double inverseA, inverseB;
    double marginGain; // the margin below the ceiling, as a factor
    double releaseCoeff = 0.0;

    TruePeakDetector detectors[2];
    float peaks[2][kChunk] {};

    // The gains the peaks need: the window - 1 before the chunk, then the chunk's; and scratch for
    // the sliding minimum.
    std::vector<float> needs, runs, held, minimum;
    int samplesSinceNeed = 0; // since the last need below 1 entered

    double reduction = 0.0; // 1 - the envelope: how far the held, released gain lies below 1
    std::vector<double> ringA, ringB;
    int posA = 0, posB = 0;
    double sumA = 0.0, sumB = 0.0;
    int samplesAtUnity = 0; // since the envelope last stood below 1
};

} // namespace marvokin
