#include "TruePeakMeter.h"

namespace marvokin
{

void TruePeakMeter::prepare (double sampleRate) noexcept
{
    for (auto& c : channels)
        c.design (pointsForRate (sampleRate));
}

void TruePeakMeter::reset() noexcept
{
    for (auto& c : channels)
        c.reset();
}

TruePeakMeter::Peaks TruePeakMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    Peaks peaks = channels[0].process (left, numSamples, nullptr);
    if (right != nullptr)
    {
        const Peaks other = channels[1].process (right, numSamples, nullptr);
        peaks.truePeak = other.truePeak > peaks.truePeak ? other.truePeak : peaks.truePeak;
        peaks.samplePeak = other.samplePeak > peaks.samplePeak ? other.samplePeak : peaks.samplePeak;
    }
    return peaks;
}

} // namespace marvokin
