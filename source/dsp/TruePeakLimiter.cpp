#include "TruePeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace marvokin
{

TruePeakLimiter::TruePeakLimiter (const TruePeakLimiterDesign& d) :
    design (d),
    window (std::max (1, d.attackSamples) + 2 * std::max (0, d.holdSamples)),
    lengthA ((std::max (1, d.attackSamples) + 1) / 2),
    lengthB (std::max (1, d.attackSamples) + 1 - lengthA),
    inverseA (1.0 / lengthA),
    inverseB (1.0 / lengthB),
    marginGain (std::pow (10.0, -d.marginDb / 20.0)),
    needs ((size_t) (window - 1 + kChunk)),
    runs ((size_t) (window - 1 + kChunk)),
    held ((size_t) (window - 1 + kChunk)),
    minimum ((size_t) kChunk),
    ringA ((size_t) lengthA),
    ringB ((size_t) lengthB)
{
    prepare (44100.0);
}

void TruePeakLimiter::prepare (double sampleRate) noexcept
{
    for (auto& detector : detectors)
        detector.prepare (sampleRate);
    releaseCoeff = std::exp (-1.0 / (design.releaseSeconds * sampleRate));
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    for (auto& detector : detectors)
        detector.reset();
    std::fill (needs.begin(), needs.end(), 1.0f);
    samplesSinceNeed = window;
    reduction = 0.0;
    std::fill (ringA.begin(), ringA.end(), 1.0);
    std::fill (ringB.begin(), ringB.end(), 1.0);
    posA = posB = 0;
    sumA = lengthA;
    sumB = lengthB;
    samplesAtUnity = lengthA + lengthB;
}

void TruePeakLimiter::slidingMinimum (int n) noexcept
{
    // runs[i] holds the smallest of `span` needs from i; the span doubles until the next doubling
    // would pass the window, and two overlapping spans then cover it. Each doubling reads the
    // previous one from the other array, so the loops run over whole vectors.
    const int total = n + window - 1;
    const float* from = needs.data();
    float* to = runs.data();
    float* other = held.data();
    int span = 1;
    for (; 2 * span <= window; span *= 2)
    {
        for (int i = 0; i + span < total; ++i)
            to[i] = std::min (from[i], from[i + span]);
        from = to;
        std::swap (to, other);
    }
    for (int i = 0; i < n; ++i)
        minimum[(size_t) i] = std::min (from[i], from[i + window - span]);
}

void TruePeakLimiter::process (const float* const* in, int numChannels, int n, float ceiling, float* gains) noexcept
{
    const int channels = std::clamp (numChannels, 1, 2);
    const auto target = (float) (ceiling * marginGain);
    const int before = window - 1;

    for (int start = 0; start < n; start += kChunk)
    {
        const int count = std::min (kChunk, n - start);
        float* const out = gains + start;

        float most = detectors[0].process (in[0] + start, count, peaks[0]);
        if (channels == 2)
        {
            most = std::max (most, detectors[1].process (in[1] + start, count, peaks[1]));
            for (int i = 0; i < count; ++i)
                peaks[0][i] = std::max (peaks[0][i], peaks[1][i]);
        }

        // Nothing to hold and nothing to recover from: the gain is exactly 1 throughout, and the
        // needs before the next chunk stay 1.
        if (samplesSinceNeed >= window && samplesAtUnity >= lengthA + lengthB && ! (most > target))
        {
            std::fill (out, out + count, 1.0f);
            continue;
        }

        for (int i = 0; i < count; ++i)
        {
            const float peak = peaks[0][i];
            needs[(size_t) (before + i)] = peak > target ? target / peak : 1.0f;
        }
        int last = count - 1;
        while (last >= 0 && ! (needs[(size_t) (before + last)] < 1.0f))
            --last;
        samplesSinceNeed = last >= 0 ? count - 1 - last : std::min (samplesSinceNeed + count, window);
        slidingMinimum (count);

        // The state in locals for the loop: the rings' stores cannot change them.
        double r = reduction, a = sumA, b = sumB;
        int pa = posA, pb = posB, unity = samplesAtUnity;
        double* const ra = ringA.data();
        double* const rb = ringB.data();
        const int settledAfter = lengthA + lengthB;
        for (int i = 0; i < count; ++i)
        {
            // The reduction (1 - the envelope) jumps to the held need's and decays with the
            // release; below kSettled the envelope counts as 1.
            r = std::max (1.0 - (double) minimum[(size_t) i], r * releaseCoeff);
            const double shown = r < kSettled ? 0.0 : r;
            const double envelope = 1.0 - shown;

            // Once the envelope has stood at 1 for a whole average, that average is exactly 1
            // again; the running sums are reset so that no rounding lingers.
            unity = shown == 0.0 ? std::min (unity + 1, settledAfter) : 0;

            a += envelope - ra[pa];
            ra[pa] = envelope;
            pa = pa + 1 == lengthA ? 0 : pa + 1;
            if (unity == lengthA)
                a = lengthA;
            const double averageA = a * inverseA;

            b += averageA - rb[pb];
            rb[pb] = averageA;
            pb = pb + 1 == lengthB ? 0 : pb + 1;
            if (unity == settledAfter)
                b = lengthB;

            out[i] = (float) (b * inverseB);
        }
        reduction = r;
        sumA = a;
        sumB = b;
        posA = pa;
        posB = pb;
        samplesAtUnity = unity;

        // The last window - 1 needs come before the next chunk's.
        std::copy (needs.begin() + count, needs.begin() + count + before, needs.begin());
    }
}

} // namespace marvokin
