#pragma once

// Signals for the true-peak tests: the EBU Tech 3341 true-peak cases made from their definitions
// at any rate, and programme-like material (a mix, sweeps, noise, bursts, near-Nyquist tones).

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tpsignals
{

using Audio = std::vector<std::vector<float>>;
constexpr double pi = std::numbers::pi;

inline Audio stereo (int length)
{
    return Audio (2, std::vector<float> ((size_t) length));
}

/** The true-peak cases of EBU Tech 3341 (15 to 23) with the reading the tech asks for (dBTP).
    15-19: sines at a quarter, a sixth and an eighth of the rate with the given amplitude and
    starting phase, faded in and out over 20 ms (a sine that starts at once overshoots between
    its first samples). 20-23: a band-limited pulse of 0 dBTP (a Kaiser-windowed sinc with its
    cut-off at 19.2 kHz, 0.4 of 48 kHz) whose centre lies 0, 1/4, 1/2 or 3/4 of a sample after a
    sample, repeated with alternating sign every 100 ms. Each is one second long, the same in
    both channels. */
struct Tech3341Case
{
    int number;
    double expectedDbtp;
};

inline constexpr Tech3341Case tech3341Cases[] { { 15, -6.0 }, { 16, -6.0 }, { 17, -6.0 }, { 18, -6.0 }, { 19, 3.0 },
                                                { 20, 0.0 },  { 21, 0.0 },  { 22, 0.0 },  { 23, 0.0 } };

inline Audio tech3341 (int number, double rate)
{
    const int length = (int) rate;
    auto out = stereo (length);
    auto put = [&out] (int i, double v) { out[0][(size_t) i] = out[1][(size_t) i] = (float) v; };

    if (number <= 19)
    {
        struct Tone
        {
            double periodSamples, amplitude, phaseDegrees;
        };
        const Tone tones[] { { 4, 0.5, 0 }, { 4, 0.5, 45 }, { 6, 0.5, 60 }, { 8, 0.5, 67.5 }, { 4, 1.41, 45 } };
        const auto& t = tones[number - 15];
        const int fade = (int) (0.02 * rate);
        for (int i = 0; i < length; ++i)
        {
            const double edge = std::min (1.0, std::min (i, length - 1 - i) / (double) fade);
            const double gain = 0.5 - 0.5 * std::cos (pi * edge);
            put (i, gain * t.amplitude * std::sin (2.0 * pi * i / t.periodSamples + t.phaseDegrees * pi / 180.0));
        }
        return out;
    }

    const double offset = 0.25 * (number - 20);
    const double cutoff = 19200.0 / rate; // of the rate
    constexpr int halfWidth = 64;
    const auto kaiser = [] (double r)
    {
        const auto i0 = [] (double x)
        {
            double s = 1.0, t = 1.0;
            for (int k = 1; k < 40; ++k)
                s += (t *= (x / (2 * k)) * (x / (2 * k)));
            return s;
        };
        constexpr double beta = 8.0;
        return i0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0 (beta);
    };
    for (int pulse = 0; pulse < 9; ++pulse)
    {
        const int centre = (int) (0.1 * rate * (pulse + 1));
        const double sign = pulse % 2 == 0 ? 1.0 : -1.0;
        for (int k = -halfWidth; k <= halfWidth; ++k)
        {
            const double tau = k - offset;
            const double x = 2.0 * cutoff * tau;
            const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
            put (centre + k, sign * sinc * kaiser (tau / (halfWidth + 1)));
        }
    }
    return out;
}

/** Pink noise (Paul Kellet's refined filter on seeded white noise), about `rms` RMS. */
inline std::vector<float> pinkNoise (int length, double rms, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    double b[7] {};
    std::vector<double> raw ((size_t) length);
    double energy = 0.0;
    for (auto& v : raw)
    {
        const double w = white (rng);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        energy += v * v;
    }
    const double scale = rms / std::sqrt (energy / std::max (1, length));
    std::vector<float> out ((size_t) length);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) (raw[i] * scale);
    return out;
}

/** A mix: pink noise, a kick every half second and two high tones (7 and 11.5 kHz), peaking
    near `peak`. */
inline Audio mix (int length, double rate, float peak)
{
    auto out = stereo (length);
    for (int c = 0; c < 2; ++c)
    {
        const auto noise = pinkNoise (length, 0.12, 11u + (unsigned) c);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double sinceKick = std::fmod (t, 0.5);
            // A sine falling from 150 to 50 Hz, decaying over about 0.15 s.
            const double kickPhase =
                2.0 * pi * (50.0 * sinceKick + 100.0 * 0.03 * (1.0 - std::exp (-sinceKick / 0.03)));
            const double kick = 0.55 * std::exp (-sinceKick / 0.15) * std::sin (kickPhase);
            const double tones = 0.06 * std::sin (2.0 * pi * 7000.0 * t + c) + 0.05 * std::sin (2.0 * pi * 11500.0 * t);
            out[(size_t) c][(size_t) i] = (float) (noise[(size_t) i] + kick + tones);
        }
    }
    float most = 0.0f;
    for (const auto& ch : out)
        for (float v : ch)
            most = std::max (most, std::abs (v));
    for (auto& ch : out)
        for (auto& v : ch)
            v *= peak / most;
    return out;
}

/** A sine sweeping from 20 Hz to 20 kHz (left) and its quadrature (right). */
inline Audio sweep (int length, double rate, float level)
{
    auto out = stereo (length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        phase += 2.0 * pi * 20.0 * std::pow (1000.0, (double) i / length) / rate;
        out[0][(size_t) i] = level * (float) std::sin (phase);
        out[1][(size_t) i] = level * (float) std::cos (phase);
    }
    return out;
}

/** Seeded white noise, uniform in [-level, level]. */
inline Audio whiteNoise (int length, float level, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-level, level);
    auto out = stereo (length);
    for (auto& ch : out)
        for (auto& v : ch)
            v = u (rng);
    return out;
}

/** Bursts of 3, 9 and 15 kHz, 5 ms each with hard edges, every 50 ms, at `level`. */
inline Audio bursts (int length, double rate, float level)
{
    auto out = stereo (length);
    const double tones[] { 3000.0, 9000.0, 15000.0 };
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const int burst = (int) (t / 0.05);
        if (std::fmod (t, 0.05) < 0.005)
        {
            const double hz = tones[burst % 3];
            out[0][(size_t) i] = level * (float) std::sin (2.0 * pi * hz * t + 0.3 * burst);
            out[1][(size_t) i] = level * (float) std::sin (2.0 * pi * hz * t + 1.1 * burst);
        }
    }
    return out;
}

/** Tones at 0.43 and 0.47 of the rate, left and right, with a slow swell. */
inline Audio nearNyquist (int length, double rate, float level)
{
    auto out = stereo (length);
    for (int i = 0; i < length; ++i)
    {
        const double swell = 0.75 + 0.25 * std::sin (2.0 * pi * 3.0 * i / rate);
        out[0][(size_t) i] = level * (float) (swell * std::sin (2.0 * pi * 0.43 * i + 0.2));
        out[1][(size_t) i] = level * (float) (swell * std::sin (2.0 * pi * 0.47 * i + 1.3));
    }
    return out;
}

} // namespace tpsignals
