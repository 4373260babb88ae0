#include "MonoLowCrossover.h"

#include <cmath>

namespace marvokin
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double sqrtTwo = 1.4142135623730951;

// Both stages of one channel's band, in series.
double runBand (Biquad (&stages)[2], double x) noexcept
{
    return stages[1].process (stages[0].process (x));
}

bool isFiniteState (const Biquad& section) noexcept
{
    return std::isfinite (section.s1) && std::isfinite (section.s2);
}
} // namespace

double monoLowFrequency (float position) noexcept
{
    return kMonoLowLowestHz * std::pow (kMonoLowHighestHz / kMonoLowLowestHz, (double) position);
}

void designCrossover (CrossoverSections& lowPass, CrossoverSections& highPass, double f, double sampleRate) noexcept
{
    const double w0 = twoPi * f / sampleRate;
    const double cs = std::cos (w0);
    const double sn = std::sin (w0);
    const double alpha = sn / sqrtTwo;
    const double a0 = 1.0 + alpha;

    const double lpB0 = ((1.0 - cs) * 0.5) / a0;
    const double lpB1 = (1.0 - cs) / a0;
    const double hpB0 = ((1.0 + cs) * 0.5) / a0;
    const double hpB1 = -(1.0 + cs) / a0;
    const double a1 = (-2.0 * cs) / a0;
    const double a2 = (1.0 - alpha) / a0;

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int stage = 0; stage < 2; ++stage)
        {
            Biquad& lp = lowPass[ch][stage];
            lp.b0 = lpB0;
            lp.b1 = lpB1;
            lp.b2 = lpB0;
            lp.a1 = a1;
            lp.a2 = a2;

            Biquad& hp = highPass[ch][stage];
            hp.b0 = hpB0;
            hp.b1 = hpB1;
            hp.b2 = hpB0;
            hp.a1 = a1;
            hp.a2 = a2;
        }
    }
}

void clearCrossoverState (CrossoverSections& lowPass, CrossoverSections& highPass) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int stage = 0; stage < 2; ++stage)
        {
            lowPass[ch][stage].clear();
            highPass[ch][stage].clear();
        }
    }
}

void processMonoLow (CrossoverSections& lowPass, CrossoverSections& highPass, float& left, float& right) noexcept
{
    const double xl = left;
    const double xr = right;

    const double lowL = runBand (lowPass[0], xl);
    const double lowR = runBand (lowPass[1], xr);
    const double highL = runBand (highPass[0], xl);
    const double highR = runBand (highPass[1], xr);

    const double m = (lowL + lowR) * 0.5;
    left = (float) (highL + m);
    right = (float) (m + highR);
}

void clearNonFiniteCrossoverState (CrossoverSections& lowPass, CrossoverSections& highPass) noexcept
{
    // A NaN or an infinity that reaches a section stays in its recursive state for good; clear
    // only the poisoned sections so the others keep their history.
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int stage = 0; stage < 2; ++stage)
        {
            if (! isFiniteState (lowPass[ch][stage]))
                lowPass[ch][stage].clear();
            if (! isFiniteState (highPass[ch][stage]))
                highPass[ch][stage].clear();
        }
    }
}

//==============================================================================
MonoLowCrossover::MonoLowCrossover() noexcept
{
    designCrossover (lowPass, highPass, monoLowHz, sampleRate);
}

void MonoLowCrossover::prepare (double newSampleRate, float position) noexcept
{
    sampleRate = newSampleRate;
    designCrossover (lowPass, highPass, monoLowHz, sampleRate);
    clearCrossoverState (lowPass, highPass);
    if (isOn (position))
        designFor (monoLowFrequency (position));
}

void MonoLowCrossover::update (float incoming, float active) noexcept
{
    if (! isOn (incoming))
        return; // off (or not a number): sections keep coefficients and state

    const bool switchingOn = ! isOn (active);
    if (! switchingOn && incoming == active)
        return;

    if (switchingOn)
        clearCrossoverState (lowPass, highPass); // no stale history from an earlier on-period

    designFor (monoLowFrequency (incoming));
}

void MonoLowCrossover::designFor (double f) noexcept
{
    if (f == monoLowHz)
        return;
    monoLowHz = f;
    designCrossover (lowPass, highPass, monoLowHz, sampleRate);
}

} // namespace marvokin
