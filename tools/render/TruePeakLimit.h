#pragma once

#include "LoudnessAnalysis.h"

#include <juce_core/juce_core.h>

namespace marvokin::render
{

/** The offline true-peak limit: a look-ahead limiter with a long attack and a slow release (the
    delay costs nothing offline) whose output stays lined up with its input. */
struct TruePeakLimitResult
{
    juce::String error;       // empty on success
    LoudnessFigures figures;  // of the file written (libebur128)
    int passes = 0;           // how often the file was limited (a pass that misses lowers the aim)
    double reductionDb = 0.0; // the largest gain reduction it applied, dB (0 or negative)
    float samplePeak = 0.0f;  // the largest sample written
};

/** Copies the 32-bit float WAV `source` to `destination` with its true peak held at or below
    `limitDbtp` dBTP and measures what it writes. All channels share one gain. If the written file
    still measures above the limit (by libebur128 or the limiter's own detector), the aim is
    lowered by the excess and the copy made again. */
TruePeakLimitResult writeLimitedCopy (const juce::File& source, const juce::File& destination, double limitDbtp);

} // namespace marvokin::render
