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
    int stereoMode = 0; // 0 left/right, 1 linked, 2 mid/side
    float sideDriveDb = 0.0f;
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

/** Linked: the louder of the pair (both, when equally loud) through the curve, the other times the
    gain the curve gives the louder, curve(m) / m in double precision. */
template <class Curve>
void linked (const Curve& curve, float& a, float& b, double t)
{
    const double la = std::fabs ((double) a), lb = std::fabs ((double) b), m = std::max (la, lb);
    if (m <= t)
        return;
    const float c = std::fabs (curve ((float) m));
    const double g = c / m;
    a = la == m ? std::copysign (c, a) : (float) (a * g);
    b = lb == m ? std::copysign (c, b) : (float) (b * g);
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
        side.jump (gain (s.sideDriveDb));
        sideDelay.buffer.fill (side.target);
        marvokin::designCrossover (lp, hp, monoHz, rate);
        if (s.monoLow >= 0.03f)
        {
            monoHz = 20.0 * std::pow (20.0, (double) s.monoLow);
            marvokin::designCrossover (lp, hp, monoHz, rate);
        }
        const int ramp = (int) std::floor (0.02 * rate);
        for (auto* sm : { &drive, &out, &mix, &side, &fade })
            sm->rampLength = ramp;
        drive.jump (gain (s.driveDb));
        out.jump (gain (s.outputDb));
        mix.jump (s.mixPercent * 0.01f);
        fade.jump (s.bypass ? 1.0f : 0.0f);
    }

    /** Processes one block of `channels` (all the same length) in place. */
    void process (std::vector<std::vector<float>>& channels, int start, int n, const Settings& s)
    {
        const bool midSide = s.stereoMode == 2, wasMidSide = active.stereoMode == 2;
        if (s.osIndex != active.osIndex)
            for (int c = 0; c < 2; ++c)
            {
                os4[c].reset();
                os8[c].reset();
                wetD[c] = {};
                drvD[c] = {};
            }
        else if (midSide != wasMidSide)
        {
            // Into or out of mid/side the wet histories change basis, the side at the gain it
            // is encoded with now or was last.
            const float g = midSide ? gain (s.sideDriveDb) : side.current;
            const auto change = [&] (float& a, float& b)
            {
                if (midSide)
                {
                    const float m = (a + b) * 0.5f, d = ((a - b) * 0.5f) * g;
                    a = m, b = d;
                }
                else
                {
                    const float d = b / g, l = a + d, r = a - d;
                    a = l, b = r;
                }
            };
            if (s.osIndex == 0)
                for (size_t k = 0; k < wetD[0].buffer.size(); ++k)
                    change (wetD[0].buffer[k], wetD[1].buffer[k]);
            else if (s.osIndex == 1)
                marvokin::Oversampler::mapHistories (os4[0], os4[1], change);
            else
                marvokin::Oversampler::mapHistories (os8[0], os8[1], change);
        }
        if (! midSide)
            side.jump (gain (s.sideDriveDb));
        else if (! wasMidSide)
        {
            side.jump (gain (s.sideDriveDb));
            sideDelay.buffer.fill (side.target);
        }
        else if (s.sideDriveDb != active.sideDriveDb)
            side.setTarget (gain (s.sideDriveDb));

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

        const int mode = numCh == 2 ? s.stereoMode : 0;
        const float ceiling = s.curve == 1 ? (float) t : 1.0f;

        for (int i = start; i < start + n; ++i)
        {
            const float gD = drive.next(), gO = out.next(), w = mix.next(), b = fade.next();
            float x[2] {}, dry[2] {};
            for (int c = 0; c < numCh; ++c)
                x[c] = dry[c] = channels[(size_t) c][(size_t) i];
            if (monoLow)
                marvokin::processMonoLow (lp, hp, x[0], x[1]);

            float driven[2] {}, wet[2] {};
            for (int c = 0; c < numCh; ++c)
                driven[c] = x[c] * gD;

            // What meets the curve: left and right, or mid and side (the side times its drive).
            float in[2] { driven[0], driven[1] };
            float gS = 1.0f, gSDelayed = 1.0f;
            if (mode == 2)
            {
                gS = side.next();
                gSDelayed = sideDelay.push (gS);
                in[0] = (driven[0] + driven[1]) * 0.5f;
                in[1] = ((driven[0] - driven[1]) * 0.5f) * gS;
            }

            if (factor == 1)
            {
                float shaped[2] { in[0], in[1] };
                if (mode == 1)
                    linked (curve, shaped[0], shaped[1], t);
                else
                    for (int c = 0; c < numCh; ++c)
                        shaped[c] = curve (in[c]);
                for (int c = 0; c < numCh; ++c)
                    wet[c] = wetD[c].push (shaped[c]);
            }
            else
            {
                auto* os = factor == 4 ? os4 : os8;
                float up[2][8];
                for (int c = 0; c < numCh; ++c)
                    os[c].upsample (in[c], up[c]);
                for (int k = 0; k < factor; ++k)
                {
                    if (mode == 1)
                        linked (curve, up[0][k], up[1][k], t);
                    else
                        for (int c = 0; c < numCh; ++c)
                            up[c][k] = curve (up[c][k]);
                }
                for (int c = 0; c < numCh; ++c)
                    wet[c] = os[c].downsample (up[c]);
            }

            if (mode == 2)
            {
                const float d = wet[1] / gSDelayed;
                const float l = wet[0] + d, r = wet[0] - d;
                wet[0] = l, wet[1] = r;
            }

            for (int c = 0; c < numCh; ++c)
            {
                if (s.guard && (factor != 1 || mode == 2))
                    wet[c] = wet[c] > ceiling ? ceiling : (wet[c] < -ceiling ? -ceiling : wet[c]);
                const float drivenD = drvD[c].push (driven[c]);
                const float dryD = dryDelay[c].push (dry[c]);
                float y = s.delta ? drivenD - wet[c] : w * wet[c] + (1.0f - w) * dryD;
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
    Smoother drive, out, mix, side, fade;
    Delay wetD[2], drvD[2], dryDelay[2], sideDelay;
    marvokin::Oversampler os4[2] { marvokin::Oversampler (4), marvokin::Oversampler (4) };
    marvokin::Oversampler os8[2] { marvokin::Oversampler (8), marvokin::Oversampler (8) };
    marvokin::Biquad lp[2][2], hp[2][2];
};

} // namespace chainmodel
