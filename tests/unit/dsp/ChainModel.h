#pragma once

// A plain, sample-by-sample model of the clipping chain, written from its description and
// independent of the processor's chunked loop. The oversampler's and the crossover's own
// per-sample calls serve as their references (they are tested on their own).

#include "dsp/Biquad.h"
#include "dsp/MonoLowCrossover.h"
#include "dsp/Oversampler.h"
#include "dsp/TransferCurves.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace chainmodel
{

struct Settings
{
    int curve = 0;
    int steps = 100;
    float driveDb = 0.0f;
    int osIndex = 0;
    float outputDb = 0.0f;
    float monoLow = 0.0f;
    float mixPercent = 100.0f;
    bool delta = false;
    bool bypass = false;
    bool guard = false;
};

struct Smoother
{
    float current = 1.0f, target = 1.0f, step = 0.0f;
    int countdown = 0, rampLength = 0;

    static bool nearlyEqual (float a, float b)
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;
        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    void setTarget (float v)
    {
        if (nearlyEqual (v, target))
            return;
        if (rampLength <= 0)
        {
            jump (v);
            return;
        }
        target = v;
        countdown = rampLength;
        step = (target - current) / (float) countdown;
    }

    void jump (float v)
    {
        current = target = v;
        countdown = 0;
    }

    float next()
    {
        if (countdown <= 0)
            return target;
        --countdown;
        if (countdown == 0)
            current = target;
        else
            current += step;
        return current;
    }
};

struct Delay
{
    std::array<float, 20> buffer {};
    int pos = 0;
    float push (float x)
    {
        const float y = buffer[(size_t) pos];
        buffer[(size_t) pos] = x;
        pos = (pos + 1) % 20;
        return y;
    }
};

inline float gain (float db)
{
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

// The curves with the C library's exp and tanh, as the sound is defined.
inline float clip (int curve, float x, double t)
{
    const double a = std::fabs ((double) x), k = 1.0 - t, s = x < 0 ? -1.0 : 1.0;
    switch (curve)
    {
        case 1: return x < -t ? (float) -t : (float) std::min (t, (double) x);
        case 2: return a <= t ? x : (float) (s * (t + k * std::tanh ((a - t) / k)));
        default: return a <= t ? x : (float) (s * (1.0 - k * std::exp (-(a - t) / k)));
    }
}

class Model
{
public:
    /** With ownCurves, the curves come from the project's clipSample (its own exp and tanh)
        instead of the C library's. */
    explicit Model (bool useOwnCurves = false) :
        ownCurves (useOwnCurves)
    {
    }

    void prepare (double sampleRate, const Settings& s)
    {
        *this = Model (ownCurves);
        rate = sampleRate;
        active = s;
        marvokin::designCrossover (lp, hp, monoHz, rate);
        if (s.monoLow >= 0.03f)
        {
            monoHz = 20.0 * std::pow (20.0, (double) s.monoLow);
            marvokin::designCrossover (lp, hp, monoHz, rate);
        }
        const int ramp = (int) std::floor (0.02 * rate);
        for (auto* sm : { &drive, &out, &mix, &fade })
            sm->rampLength = ramp;
        drive.jump (gain (s.driveDb));
        out.jump (gain (s.outputDb));
        mix.jump (s.mixPercent * 0.01f);
        fade.jump (s.bypass ? 1.0f : 0.0f);
    }

    /** Processes one block of `channels` (all the same length) in place. */
    void process (std::vector<std::vector<float>>& channels, int start, int n, const Settings& s)
    {
        if (s.osIndex != active.osIndex)
            for (int c = 0; c < 2; ++c)
            {
                os4[c].reset();
                os8[c].reset();
                wetD[c] = {};
                drvD[c] = {};
            }

        if (s.monoLow >= 0.03f && ! (active.monoLow >= 0.03f && s.monoLow == active.monoLow))
        {
            if (! (active.monoLow >= 0.03f))
                marvokin::clearCrossoverState (lp, hp);
            const double f = 20.0 * std::pow (20.0, (double) s.monoLow);
            if (f != monoHz)
            {
                monoHz = f;
                marvokin::designCrossover (lp, hp, monoHz, rate);
            }
        }
        if (s.driveDb != active.driveDb)
            drive.setTarget (gain (s.driveDb));
        if (s.outputDb != active.outputDb)
            out.setTarget (gain (s.outputDb));
        if (s.mixPercent != active.mixPercent)
            mix.setTarget (s.mixPercent * 0.01f);
        fade.setTarget (s.bypass ? 1.0f : 0.0f);
        active = s;

        const int numCh = std::min ((int) channels.size(), 2);
        const bool monoLow = channels.size() >= 2 && s.monoLow >= 0.03f;
        const double t = s.steps / 128.0;
        const int factor = s.osIndex == 0 ? 1 : (s.osIndex == 1 ? 4 : 8);
        const auto curve = [&] (float v)
        { return ownCurves ? marvokin::clipSample (s.curve, v, t, 1.0 - t) : clip (s.curve, v, t); };

        for (int i = start; i < start + n; ++i)
        {
            const float gD = drive.next(), gO = out.next(), w = mix.next(), b = fade.next();
            float x[2] {}, dry[2] {};
            for (int c = 0; c < numCh; ++c)
                x[c] = dry[c] = channels[(size_t) c][(size_t) i];
            if (monoLow)
                marvokin::processMonoLow (lp, hp, x[0], x[1]);

            for (int c = 0; c < numCh; ++c)
            {
                const float driven = x[c] * gD;
                float wet;
                if (factor == 1)
                    wet = wetD[c].push (curve (driven));
                else
                {
                    auto& os = factor == 4 ? os4[c] : os8[c];
                    float up[8];
                    os.upsample (driven, up);
                    for (int k = 0; k < factor; ++k)
                        up[k] = curve (up[k]);
                    wet = os.downsample (up);
                    if (s.guard)
                    {
                        const float ceiling = s.curve == 1 ? (float) t : 1.0f;
                        wet = wet > ceiling ? ceiling : (wet < -ceiling ? -ceiling : wet);
                    }
                }
                const float drivenD = drvD[c].push (driven);
                const float dryD = dryDelay[c].push (dry[c]);
                float y = s.delta ? drivenD - wet : w * wet + (1.0f - w) * dryD;
                y *= gO;
                if (b >= 1.0f)
                    y = dryD;
                else if (b > 0.0f)
                    y = (1.0f - b) * y + b * dryD;
                channels[(size_t) c][(size_t) i] = y;
            }
        }
    }

private:
    bool ownCurves;
    double rate = 44100.0, monoHz = 120.0;
    Settings active;
    Smoother drive, out, mix, fade;
    Delay wetD[2], drvD[2], dryDelay[2];
    marvokin::Oversampler os4[2] { marvokin::Oversampler (4), marvokin::Oversampler (4) };
    marvokin::Oversampler os8[2] { marvokin::Oversampler (8), marvokin::Oversampler (8) };
    marvokin::Biquad lp[2][2], hp[2][2];
};

} // namespace chainmodel
