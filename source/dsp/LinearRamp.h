#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace marvokin
{

/** A value that moves to a new target in a straight line over a fixed number of samples, in
    single precision. It gives the same numbers, step for step, as JUCE's linear SmoothedValue,
    which the chain used before it became plain C++, so saved renders stay identical. Real-time
    safe; every call is noexcept and allocation-free. */
class LinearRamp
{
public:
    explicit LinearRamp (float initial) noexcept :
        current (initial),
        target (initial)
    {
    }

    /** Sets the ramp length in samples (0 or less: changes jump) and stops any ramp at its target. */
    void setRampLength (int samples) noexcept
    {
        rampLength = samples;
        setCurrentAndTarget (target);
    }

    /** Jumps to `value` at once. */
    void setCurrentAndTarget (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    /** Starts a ramp from the present value to `value`; a target that is nearly the present one
        (within a float's relative precision) leaves a running ramp alone. */
    void setTarget (float value) noexcept
    {
        if (nearlyEqual (value, target))
            return;

        if (rampLength <= 0)
        {
            setCurrentAndTarget (value);
            return;
        }

        target = value;
        countdown = rampLength;
        step = (target - current) / (float) countdown;
    }

    /** Advances one sample and returns the value for it. */
    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        if (countdown > 0)
            current += step;
        else
            current = target;
        return current;
    }

    /** Writes the next numSamples values to out, as numSamples calls of next() would. */
    void fill (float* out, int numSamples) noexcept
    {
        int i = 0;
        for (; i < numSamples && countdown > 0; ++i)
            out[i] = next();
        std::fill (out + i, out + std::max (i, numSamples), target);
    }

    bool isRamping() const noexcept { return countdown > 0; }
    /** The value reached: the last one given, or the target when no ramp runs. */
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }

private:
    static bool nearlyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return std::islessequal (a, b) && std::isgreaterequal (a, b); // exactly equal; never for a NaN

        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    float current;
    float target;
    float step = 0.0f;
    int countdown = 0;
    int rampLength = 0;
};

} // namespace marvokin
