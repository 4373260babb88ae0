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

float TruePeakMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    float peak = channels[0].process (left, numSamples, nullptr);
    if (right != nullptr)
    {
        const float other = channels[1].process (right, numSamples, nullptr);
        peak = other > peak ? other : peak;
    }
    return peak;
}

} // namespace marvokin
