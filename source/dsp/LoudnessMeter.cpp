#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace marvokin
{
namespace
{
float lufsOf (double energy, int numSamples) noexcept
{
    const double meanSquare = energy / (double) numSamples;
    if (! (meanSquare > 0.0))
        return LoudnessMeter::kFloorLufs;
    return std::max ((float) (-0.691 + 10.0 * std::log10 (meanSquare)), LoudnessMeter::kFloorLufs);
}
} // namespace

void LoudnessMeter::prepare (double sampleRate) noexcept
{
    for (auto& f : filter)
        f.design (sampleRate);
    stepLength = std::max (1, (int) std::lround (sampleRate / kStepsPerSecond));
    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (auto& f : filter)
        f.clear();
    stepFill = 0;
    stepEnergy = 0.0;
    steps.fill (0.0);
    newestStep = 0;
    momentary.store (kFloorLufs, std::memory_order_relaxed);
    shortTerm.store (kFloorLufs, std::memory_order_relaxed);
}

void LoudnessMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples;)
    {
        const int n = std::min (numSamples - i, stepLength - stepFill);
        // Both channels in one loop: the filters are recursive, so each channel alone waits on
        // its own previous sample; two independent chains keep the processor busy.
        double energyLeft = 0.0, energyRight = 0.0;
        if (right != nullptr)
        {
            for (int k = i; k < i + n; ++k)
            {
                const double l = filter[0].process ((double) left[k]);
                const double r = filter[1].process ((double) right[k]);
                energyLeft += l * l;
                energyRight += r * r;
            }
        }
        else
        {
            for (int k = i; k < i + n; ++k)
            {
                const double l = filter[0].process ((double) left[k]);
                energyLeft += l * l;
            }
        }
        stepEnergy += energyLeft + energyRight;
        stepFill += n;
        i += n;

        if (stepFill == stepLength)
            finishStep();
    }
}

void LoudnessMeter::finishStep() noexcept
{
    // A NaN or infinity would stay in the filters for good: drop the step and start them afresh.
    if (! std::isfinite (stepEnergy))
    {
        for (auto& f : filter)
            f.clear();
        stepEnergy = 0.0;
    }

    newestStep = (newestStep + 1) % kShortTermSteps;
    steps[(size_t) newestStep] = stepEnergy;
    stepEnergy = 0.0;
    stepFill = 0;

    // Summed afresh each step rather than kept as a running sum, which would drift. The whole
    // window in four partial sums side by side, so that each add need not wait for the previous.
    constexpr int kPartialSums = 4;
    static_assert (kShortTermSteps % kPartialSums == 0);
    double partial[kPartialSums] = {};
    for (int s = 0; s < kShortTermSteps; s += kPartialSums)
        for (int q = 0; q < kPartialSums; ++q)
            partial[q] += steps[(size_t) (s + q)];
    const double all = (partial[0] + partial[1]) + (partial[2] + partial[3]);

    double recent = 0.0;
    for (int s = 0; s < kMomentarySteps; ++s)
        recent += steps[(size_t) ((newestStep - s + kShortTermSteps) % kShortTermSteps)];
    momentary.store (lufsOf (recent, kMomentarySteps * stepLength), std::memory_order_relaxed);
    shortTerm.store (lufsOf (all, kShortTermSteps * stepLength), std::memory_order_relaxed);
}

} // namespace marvokin
