#include "dsp/KWeighting.h"

#include <cmath>
#include <numbers>

namespace marvokin
{
namespace
{
// Analogue prototypes fitted to the standard's 48 kHz table.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfBandExponent = 0.4996667741545416; // Vb = Vh^this: the shelf's mid-band gain
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;
} // namespace

void KWeighting::design (double sampleRate) noexcept
{
    {
        const double k = std::tan (std::numbers::pi * kShelfHz / sampleRate);
        const double vh = std::pow (10.0, kShelfGainDb / 20.0);
        const double vb = std::pow (vh, kShelfBandExponent);
        const double a0 = 1.0 + k / kShelfQ + k * k;
        shelf.b0 = (vh + vb * k / kShelfQ + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / kShelfQ + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / kShelfQ + k * k) / a0;
    }
    {
        // The numerator stays 1, -2, 1 as in the published table (not divided by a0), so the
        // readings match meters built on that table.
        const double k = std::tan (std::numbers::pi * kHighPassHz / sampleRate);
        const double a0 = 1.0 + k / kHighPassQ + k * k;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
    }
}

} // namespace marvokin
