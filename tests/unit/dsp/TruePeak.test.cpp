// The true-peak meter against libebur128, and the true-peak ceiling: the limit it holds by
// libebur128's reading, its latency, its gain's smoothness and recovery.

#include "TruePeakSignals.h"

#include "dsp/ClipChain.h"
#include "dsp/Constants.h"
#include "dsp/TruePeakDetector.h"
#include "dsp/TruePeakLimiter.h"
#include "dsp/TruePeakMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
    #include <xmmintrin.h>
#endif

namespace
{
using tpsignals::Audio;

constexpr int kLookAhead = marvokin::TruePeakCeiling::kLookAheadSamples;

double toDb (double linear)
{
    return 20.0 * std::log10 (linear);
}

/** Flushes denormals for its lifetime, as the plug-in does around every block. */
struct FlushDenormals
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned saved = _mm_getcsr();
    FlushDenormals()
    {
        _mm_setcsr (saved | 0x8040u);
    }
    ~FlushDenormals()
    {
        _mm_setcsr (saved);
    }
#endif
};

/** libebur128's true peak of `audio` in dBTP, the largest over the channels. */
double libebur128Dbtp (const Audio& audio, double rate)
{
    const auto channels = (unsigned) audio.size();
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (
        ebur128_init (channels, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK),
        [] (ebur128_state* s) { ebur128_destroy (&s); });
    // Silence after the signal, so the library's interpolator reaches the last samples.
    const size_t frames = audio[0].size() + 1000;
    std::vector<float> interleaved (frames * channels, 0.0f);
    for (size_t i = 0; i < audio[0].size(); ++i)
        for (size_t c = 0; c < channels; ++c)
            interleaved[i * channels + c] = audio[c][i];
    ebur128_add_frames_float (state.get(), interleaved.data(), frames);
    double most = 0.0;
    for (unsigned c = 0; c < channels; ++c)
    {
        double peak = 0.0;
        ebur128_true_peak (state.get(), c, &peak);
        most = std::max (most, peak);
    }
    return toDb (most);
}

/** The meter's reading of `audio` in dBTP, fed in blocks of `blockSize`. */
double meterDbtp (const Audio& audio, double rate, int blockSize = 512)
{
    marvokin::TruePeakMeter meter;
    meter.prepare (rate);
    auto padded = audio;
    for (auto& ch : padded)
        ch.resize (ch.size() + 64, 0.0f);
    float most = 0.0f;
    for (size_t start = 0; start < padded[0].size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, padded[0].size() - start);
        most = std::max (most, meter.process (padded[0].data() + start, padded[1].data() + start, n).truePeak);
    }
    return toDb (most);
}

marvokin::ParamSnapshot settings (int osFactor, int curve, float driveDb, bool truePeak)
{
    marvokin::ParamSnapshot p;
    p.osFactor = osFactor;
    p.curve = curve;
    p.thresholdSteps = 96; // -2.5 dBFS
    p.driveDb = driveDb;
    p.guard = true;
    p.truePeak = truePeak;
    return p;
}

/** `audio` through a fresh chain with `p`, in blocks of `blockSize`, followed by enough silence
    for everything to come out; the settings may change per block. */
Audio render (const Audio& audio, double rate, const marvokin::ParamSnapshot& p, int blockSize = 512,
              const std::function<marvokin::ParamSnapshot (int)>& change = nullptr)
{
    FlushDenormals flush;
    marvokin::ClipChain chain;
    chain.prepare (rate, p);
    Audio out = audio;
    for (auto& ch : out)
        ch.resize (ch.size() + 200, 0.0f);
    int block = 0;
    for (size_t start = 0; start < out[0].size(); start += (size_t) blockSize, ++block)
    {
        chain.setParameters (change ? change (block) : p);
        const int n = (int) std::min ((size_t) blockSize, out[0].size() - start);
        float* channels[] { out[0].data() + start, out[1].data() + start };
        chain.process (channels, 2, n);
    }
    return out;
}

float ceilingOf (const marvokin::ParamSnapshot& p)
{
    return p.curve == 1 ? (float) p.thresholdSteps / 128.0f : 1.0f;
}

} // namespace

// The Tech 3341 true-peak cases at 44.1, 48 and 96 kHz: the meter reads within the tech's
// tolerance (+0.2/-0.4 dB) of libebur128, and, for the sines, of the value the tech asks for.
TEST (TruePeakMeter, ReadsTheTech3341CasesLikeLibebur128)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : tpsignals::tech3341Cases)
        {
            SCOPED_TRACE (testing::Message() << "case " << c.number << " at " << rate << " Hz");
            const auto signal = tpsignals::tech3341 (c.number, rate);
            const double reference = libebur128Dbtp (signal, rate);
            const double reading = meterDbtp (signal, rate);
            EXPECT_LE (reading, reference + 0.2);
            EXPECT_GE (reading, reference - 0.4);
            if (c.number <= 19)
            {
                EXPECT_LE (reading, c.expectedDbtp + 0.2);
                EXPECT_GE (reading, c.expectedDbtp - 0.4);
            }
        }
}

// Renders of a mix (hard-clipped at the host rate, soft-clipped at 8x, untouched) and the mix
// itself: the meter reads within the same tolerance of libebur128.
TEST (TruePeakMeter, ReadsRendersLikeLibebur128)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto mix = tpsignals::mix ((int) (2 * rate), rate, 0.5f);
        const Audio renders[] { mix, render (mix, rate, settings (1, 1, 12.0f, false)),
                                render (mix, rate, settings (8, 2, 12.0f, false)),
                                render (mix, rate, settings (4, 0, 6.0f, false)) };
        for (size_t r = 0; r < std::size (renders); ++r)
        {
            SCOPED_TRACE (testing::Message() << "render " << r << " at " << rate << " Hz");
            const double reference = libebur128Dbtp (renders[r], rate);
            const double reading = meterDbtp (renders[r], rate);
            EXPECT_LE (reading, reference + 0.2);
            EXPECT_GE (reading, reference - 0.4);
        }
    }
}

// The reading does not depend on how the signal is cut into blocks, and the peaks of each
// sample do not either.
TEST (TruePeakMeter, BlocksOfAnySizeReadTheSame)
{
    const auto signal = tpsignals::mix (20000, 48000.0, 0.9f);
    const double whole = meterDbtp (signal, 48000.0, 1 << 20);
    for (int blockSize : { 1, 7, 64, 300, 4096 })
        EXPECT_EQ (meterDbtp (signal, 48000.0, blockSize), whole) << blockSize;

    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        marvokin::TruePeakDetector a, b;
        a.prepare (rate);
        b.prepare (rate);
        std::vector<float> whole8 (signal[0].size()), pieces (signal[0].size());
        a.process (signal[0].data(), (int) whole8.size(), whole8.data());
        for (size_t start = 0, k = 0; start < pieces.size(); ++k)
        {
            const size_t n = std::min (pieces.size() - start, (size_t) (1 + 37 * (k % 11)));
            b.process (signal[0].data() + start, (int) n, pieces.data() + start);
            start += n;
        }
        EXPECT_EQ (pieces, whole8) << rate;
    }
}

// The sample peak of each call is the largest magnitude of that call's own samples, at every
// rate's set of points, for mono and stereo, in blocks shorter and longer than the interpolators.
TEST (TruePeakMeter, SamplePeakIsEachBlocksOwn)
{
    const auto signal = tpsignals::mix (5000, 48000.0, 0.9f);
    for (double rate : { 48000.0, 96000.0, 192000.0 })
        for (bool stereo : { false, true })
        {
            marvokin::TruePeakMeter meter;
            meter.prepare (rate);
            for (size_t start = 0, k = 0; start < signal[0].size(); ++k)
            {
                const size_t n = std::min (signal[0].size() - start, (size_t) (1 + 23 * (k % 13)));
                float expected = 0.0f;
                for (size_t c = 0; c < (stereo ? 2u : 1u); ++c)
                    for (size_t i = start; i < start + n; ++i)
                        expected = std::max (expected, std::abs (signal[c][i]));
                const auto peaks =
                    meter.process (signal[0].data() + start, stereo ? signal[1].data() + start : nullptr, (int) n);
                ASSERT_EQ (peaks.samplePeak, expected) << rate << " Hz, block at " << start << ", " << n << " samples";
                start += n;
            }
        }
}

// The ceiling's detector finds the crest of a sine between the samples, however it falls,
// within a few hundredths of a dB of the nearest of its 8 points per gap, up to 0.47 of the rate
// (at 192 kHz, where it has no meter's points besides).
TEST (TruePeakDetector, FindsTheCrestsOfSines)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * tpsignals::pi);
    for (double ratio : { 0.002, 0.02, 0.1, 0.2, 0.33, 0.4, 0.45, 0.47 })
    {
        // A crest between two of the 8 points of a gap lies at most 1/16 sample from one.
        const double gridDb = toDb (std::cos (tpsignals::pi * ratio / 8.0));
        for (int trial = 0; trial < 20; ++trial)
        {
            const double phi = phase (rng);
            std::vector<float> x ((size_t) (150 + 1.0 / ratio));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = (float) (0.8 * std::sin (2.0 * tpsignals::pi * ratio * (double) i + phi));
            marvokin::TruePeakDetector detector;
            detector.prepare (192000.0);
            std::vector<float> peaks (x.size());
            detector.process (x.data(), (int) x.size(), peaks.data());
            const double db = toDb (*std::max_element (peaks.begin() + 100, peaks.end()) / 0.8);
            EXPECT_GE (db, gridDb - 0.03) << ratio;
            EXPECT_LE (db, 0.03) << ratio;
        }
    }
}

// With the ceiling on, the output's true peak stays within 0.1 dB of the guard's ceiling (times
// the output gain) by libebur128's reading: sweeps, noise, a clipped mix, bursts and tones near
// Nyquist, through every curve and factor, driven gently and hard, at 44.1, 48 and 96 kHz.
TEST (TruePeakCeiling, HoldsTheCeilingByLibebur128)
{
    double worst = -100.0;
    int sawOvers = 0;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int length = (int) (1.5 * rate);
        const struct
        {
            const char* name;
            Audio audio;
        } signals[] {
            { "sweep", tpsignals::sweep (length, rate, 0.7f) },
            { "white noise", tpsignals::whiteNoise (length, 0.7f, 3) },
            { "mix", tpsignals::mix (length, rate, 0.7f) },
            { "bursts", tpsignals::bursts (length, rate, 0.7f) },
            { "near Nyquist", tpsignals::nearNyquist (length, rate, 0.7f) },
        };
        for (const auto& sig : signals)
            for (int factor : { 1, 4, 8 })
                for (int curve : { 0, 1, 2 })
                    for (float driveDb : { 4.0f, 12.0f })
                    {
                        SCOPED_TRACE (testing::Message() << sig.name << " at " << rate << " Hz, factor " << factor
                                                         << ", curve " << curve << ", drive " << driveDb);
                        auto p = settings (factor, curve, driveDb, true);
                        p.outputDb = curve == 2 ? -1.0f : 0.0f;
                        const double limit = toDb (ceilingOf (p)) + p.outputDb;
                        const double peak = libebur128Dbtp (render (sig.audio, rate, p), rate);
                        EXPECT_LE (peak, limit + 0.1);
                        worst = std::max (worst, peak - limit);

                        auto off = p;
                        off.truePeak = false;
                        sawOvers += libebur128Dbtp (render (sig.audio, rate, off), rate) > limit + 0.1;
                    }
    }
    std::printf ("largest true peak over the ceiling: %+.3f dB\n", worst);
    EXPECT_GT (sawOvers, 50) << "without the ceiling, the cases should go over it";
}

// The look-ahead is one latency at every factor: an impulse comes out kLatencySamples plus the
// look-ahead late, the dry path of the mix and the bypass with it, and the output equals the
// chain's output without the ceiling, delayed, wherever there is nothing to limit.
TEST (TruePeakCeiling, AddsOneConstantLatencyAndKeepsTheDryPathAligned)
{
    const int latency = marvokin::kLatencySamples + kLookAhead;
    EXPECT_EQ (marvokin::ClipChain::latencySamples (true), latency);
    EXPECT_EQ (marvokin::ClipChain::latencySamples (false), marvokin::kLatencySamples);

    auto impulse = tpsignals::stereo (400);
    impulse[0][100] = impulse[1][100] = 0.5f;
    const auto quiet = tpsignals::mix (5000, 48000.0, 0.3f);
    for (int factor : { 1, 4, 8 })
    {
        SCOPED_TRACE (factor);
        const auto out = render (impulse, 48000.0, settings (factor, 1, 0.0f, true));
        const auto at = std::max_element (out[0].begin(), out[0].end(),
                                          [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (at - out[0].begin(), 100 + latency);

        auto dry = settings (factor, 1, 12.0f, true);
        dry.mix = 0.0f;
        auto bypassed = settings (factor, 1, 12.0f, true);
        bypassed.bypass = true;
        for (const auto& p : { dry, bypassed })
        {
            const auto o = render (quiet, 48000.0, p);
            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < quiet[0].size(); ++i)
                    ASSERT_EQ (o[(size_t) c][i + (size_t) latency], quiet[(size_t) c][i]) << "sample " << i;
        }

        // Below the ceiling the gain is exactly 1: the same samples as without the ceiling.
        const auto on = render (quiet, 48000.0, settings (factor, 0, 0.0f, true));
        const auto off = render (quiet, 48000.0, settings (factor, 0, 0.0f, false));
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i + (size_t) kLookAhead < on[0].size(); ++i)
                ASSERT_EQ (on[(size_t) c][i + (size_t) kLookAhead], off[(size_t) c][i]) << "sample " << i;
    }
}

// The gain falls before each peak and recovers after it without a click: on a hard-driven mix
// the output never steps further from one sample to the next than the unlimited output does, the
// gain never changes faster than a straight fall over half the attack nor turns a corner, and a
// second after the loud part the output is again exactly the unlimited output.
TEST (TruePeakCeiling, GainChangesAreSmoothAndRecover)
{
    constexpr double rate = 48000.0;
    auto audio = tpsignals::mix ((int) (3 * rate), rate, 0.8f);
    for (auto& ch : audio)
        for (size_t i = (size_t) rate; i < ch.size(); ++i)
            ch[i] *= 0.2f;

    for (int curve : { 0, 2 })
    {
        SCOPED_TRACE (curve);
        const auto p = settings (1, curve, 12.0f, true);
        auto off = p;
        off.truePeak = false;
        const auto on = render (audio, rate, p);
        auto unlimited = render (audio, rate, off);
        for (auto& ch : unlimited)
            ch.insert (ch.begin(), (size_t) kLookAhead, 0.0f);

        double stepOn = 0.0, stepOff = 0.0;
        for (int c = 0; c < 2; ++c)
            for (size_t i = 1; i < on[0].size(); ++i)
            {
                stepOn = std::max (stepOn, (double) std::abs (on[(size_t) c][i] - on[(size_t) c][i - 1]));
                stepOff =
                    std::max (stepOff, (double) std::abs (unlimited[(size_t) c][i] - unlimited[(size_t) c][i - 1]));
            }
        EXPECT_LE (stepOn, stepOff);

        // The unlimited output of this chain, limited on its own: the gains themselves.
        auto mixOut = render (audio, rate, off);
        marvokin::TruePeakLimiter limiter (marvokin::TruePeakCeiling::kDesign);
        limiter.prepare (rate);
        std::vector<float> gains (mixOut[0].size());
        const float* channels[] { mixOut[0].data(), mixOut[1].data() };
        limiter.process (channels, 2, (int) gains.size(), ceilingOf (p), gains.data());
        const float lowest = *std::min_element (gains.begin(), gains.end());
        double fastest = 0.0, sharpest = 0.0;
        for (size_t i = 2; i < gains.size(); ++i)
        {
            fastest = std::max (fastest, (double) std::abs (gains[i] - gains[i - 1]));
            sharpest = std::max (sharpest, std::abs ((double) gains[i] - 2.0 * gains[i - 1] + gains[i - 2]));
        }
        EXPECT_LT (lowest, 0.9f) << "the case should need the ceiling";
        // A fall over the attack bends in and out gently: two averages of about half the attack
        // each make a step of depth d a ramp whose slope changes by at most d / (a * b).
        const int attack = marvokin::TruePeakCeiling::kDesign.attackSamples;
        const int a = (attack + 1) / 2, b = attack + 1 - a;
        EXPECT_LE (fastest, (1.0 - lowest) / (0.5 * attack));
        EXPECT_LE (sharpest, 2.0 * (1.0 - lowest) / (a * b));

        const size_t from = (size_t) (2 * rate);
        EXPECT_EQ (std::count (gains.begin() + (long) from, gains.end(), 1.0f), (long) (gains.size() - from));
        for (int c = 0; c < 2; ++c)
            for (size_t i = from; i < on[0].size(); ++i)
                ASSERT_EQ (on[(size_t) c][i], unlimited[(size_t) c][i]) << "sample " << i;
    }
}

// With delta on, the output is what the clipper and the ceiling removed together: added to the
// output with delta off it gives the driven input, delayed and scaled by the output gain.
TEST (TruePeakCeiling, DeltaIsWhatTheClipperAndTheCeilingRemoved)
{
    constexpr double rate = 48000.0;
    const auto audio = tpsignals::mix (20000, rate, 0.8f);
    for (int factor : { 1, 8 })
    {
        auto p = settings (factor, 2, 9.0f, true);
        p.outputDb = -2.0f;
        auto d = p;
        d.delta = true;
        const auto normal = render (audio, rate, p);
        const auto delta = render (audio, rate, d);
        const float drive = std::pow (10.0f, 9.0f / 20.0f), output = std::pow (10.0f, -2.0f / 20.0f);
        const size_t latency = (size_t) marvokin::ClipChain::latencySamples (true);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < audio[0].size(); ++i)
                ASSERT_NEAR (normal[(size_t) c][i + latency] + delta[(size_t) c][i + latency],
                             audio[(size_t) c][i] * drive * output, 1e-5f)
                    << "factor " << factor << " sample " << i;
    }
}

// Switched on during playback, the ceiling starts its look-ahead from silence; switched off, the
// output is the chain's own again at once. Neither leaves a NaN or a value beyond the signal's.
TEST (TruePeakCeiling, SwitchesDuringPlayback)
{
    constexpr double rate = 48000.0;
    const auto audio = tpsignals::mix (30000, rate, 0.8f);
    const auto p = settings (4, 1, 12.0f, false);
    auto on = p;
    on.truePeak = true;
    const auto switched = render (audio, rate, p, 256, [&] (int block) { return block >= 20 && block < 60 ? on : p; });
    const auto plain = render (audio, rate, p, 256);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < switched[0].size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (switched[(size_t) c][i]));
            ASSERT_LE (std::abs (switched[(size_t) c][i]), ceilingOf (p) * 1.5f);
            if (i < 20 * 256 || i >= 60 * 256)
            {
                ASSERT_EQ (switched[(size_t) c][i], plain[(size_t) c][i]) << "sample " << i;
            }
        }
}
