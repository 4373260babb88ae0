#include "ChainCases.h"
#include "ChainModel.h"
#include "TestSignals.h"

#include "dsp/ClipChain.h"
#include "dsp/Constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string_view>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
    #include <xmmintrin.h>
#endif

using chainmodel::Settings;

namespace
{
constexpr double kRate = 48000.0;
using testsignals::Audio;

/** Flushes denormals for its lifetime, as the plug-in does around every block. */
struct FlushDenormals
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned saved = _mm_getcsr();
    FlushDenormals()
    {
        _mm_setcsr (saved | 0x8040u);
    } // flush-to-zero and denormals-are-zero
    ~FlushDenormals()
    {
        _mm_setcsr (saved);
    }
#endif
};

using testsignals::delayed;
using testsignals::with;

marvokin::ParamSnapshot snapshot (const Settings& s)
{
    marvokin::ParamSnapshot p;
    p.curve = s.curve;
    p.thresholdSteps = s.steps;
    p.driveDb = s.driveDb;
    p.osFactor = marvokin::osFactorTable[(size_t) s.osIndex];
    p.outputDb = s.outputDb;
    p.monoLow = s.monoLow;
    p.delta = s.delta;
    p.mix = s.mixPercent * 0.01f;
    p.bypass = s.bypass;
    p.guard = s.guard;
    p.stereoMode = s.stereoMode;
    p.sideDriveDb = s.sideDriveDb;
    return p;
}

/** Two channels of seeded noise plus a sine, peaking near `level`. */
Audio testSignal (int length, float level, unsigned seed = 1)
{
    return testsignals::testSignal (2, length, level, seed);
}

Audio sine (int length, double hz, float level)
{
    return testsignals::sine (kRate, length, hz, level);
}

/** A sine sweeping from 20 Hz to 20 kHz over the length. */
Audio sweep (int length, float level)
{
    Audio out (2, std::vector<float> ((size_t) length));
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double hz = 20.0 * std::pow (1000.0, (double) i / length);
        phase += 2.0 * std::numbers::pi * hz / kRate;
        out[0][(size_t) i] = level * (float) std::sin (phase);
        out[1][(size_t) i] = level * (float) std::cos (phase);
    }
    return out;
}

/** Runs `audio` through the chain, one block per entry of `blockSizes` (repeated), with
    `settingsFor (block index)` applied at each block: even blocks in place, odd ones into a
    buffer of their own that is then copied over the input. */
void run (marvokin::ClipChain& chain, Audio& audio, const std::vector<int>& blockSizes,
          const std::function<Settings (size_t)>& settingsFor)
{
    FlushDenormals flush;
    const int length = (int) audio[0].size();
    size_t b = 0;
    for (int start = 0; start < length; ++b)
    {
        const int n = std::min (blockSizes[b % blockSizes.size()], length - start);
        chain.setParameters (snapshot (settingsFor (b)));
        float* channels[] { audio[0].data() + start, audio[1].data() + start };
        if (b % 2 == 0)
        {
            chain.process (channels, 2, n);
        }
        else
        {
            std::vector<float> left ((size_t) n), right ((size_t) n);
            float* outputs[] { left.data(), right.data() };
            chain.process (channels, outputs, 2, n);
            std::copy (left.begin(), left.end(), channels[0]);
            std::copy (right.begin(), right.end(), channels[1]);
        }
        start += n;
    }
}

/** Runs a test signal at `level` through the chain and through the sample-by-sample model, with
    `start` before the shared change block and `change` from it on, and expects the same bits. */
void expectMatchesModel (const Settings& start, const Settings& change, float level)
{
    const auto& blockSizes = chaincases::bitExactBlockSizes;
    marvokin::ClipChain chain;
    chain.prepare (kRate, snapshot (start));
    chainmodel::Model model (true); // the curves' own exp and tanh, as the chain uses them
    model.prepare (kRate, start);

    auto audio = testSignal (12000, level);
    auto expected = audio;
    const auto settingsFor = [&] (size_t b) { return b < chaincases::bitExactChangeBlock ? start : change; };
    run (chain, audio, blockSizes, settingsFor);
    {
        FlushDenormals flush;
        int from = 0;
        for (size_t b = 0; from < (int) expected[0].size(); ++b)
        {
            const int n = std::min (blockSizes[b % blockSizes.size()], (int) expected[0].size() - from);
            model.process (expected, from, n, settingsFor (b));
            from += n;
        }
    }
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < audio[0].size(); ++i)
            ASSERT_EQ (audio[(size_t) ch][i], expected[(size_t) ch][i]) << "channel " << ch << " sample " << i;
}

} // namespace

// The chain against the sample-by-sample model: every configuration, blocks of varying sizes,
// and parameter changes between blocks, bit for bit.
TEST (ClipChain, MatchesTheModelBitForBit)
{
    for (const auto& c : chaincases::bitExactCases)
    {
        SCOPED_TRACE (c.name);
        expectMatchesModel (c.start, c.change, c.level);
    }
}

// Linked and mid/side at every factor and curve, with a change of ceiling and side drive (and, for
// mid/side, the guard) between blocks, bit for bit against the model.
TEST (ClipChain, EveryStereoModeMatchesTheModelBitForBit)
{
    for (int mode : { 1, 2 })
        for (int osIndex : { 0, 1, 2 })
            for (int curve : { 0, 1, 2 })
            {
                SCOPED_TRACE (testing::Message()
                              << "mode " << mode << " factor index " << osIndex << " curve " << curve);
                const Settings start = with (
                    [&] (Settings& s)
                    { s.stereoMode = mode, s.osIndex = osIndex, s.curve = curve, s.driveDb = 12.0f, s.steps = 90; });
                Settings change = start;
                change.steps = 50;
                change.sideDriveDb = -7.5f;
                change.guard = mode == 2;
                expectMatchesModel (start, change, 1.0f);
            }
}

// A centred source (left = right) has no side: mid/side and linked clip it exactly as left/right.
TEST (ClipChain, CentredSourceClipsTheSameInEveryMode)
{
    Audio centred = testSignal (6000, 1.0f);
    centred[1] = centred[0];
    for (int osIndex : { 0, 1, 2 })
        for (int curve : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "factor index " << osIndex << " curve " << curve);
            std::vector<Audio> outputs;
            for (int mode : { 0, 1, 2 })
            {
                const Settings s = with (
                    [&] (Settings& x) { x.stereoMode = mode, x.osIndex = osIndex, x.curve = curve, x.driveDb = 9.0f; });
                marvokin::ClipChain chain;
                chain.prepare (kRate, snapshot (s));
                auto audio = centred;
                run (chain, audio, { 256, 3, 1000 }, [&] (size_t) { return s; });
                outputs.push_back (audio);
            }
            EXPECT_EQ (outputs[1], outputs[0]) << "linked";
            EXPECT_EQ (outputs[2], outputs[0]) << "mid/side";
        }
}

// Linked: both channels take one gain, so a pair at a fixed ratio keeps it (the image holds), and
// the louder channel is clipped exactly as on its own.
TEST (ClipChain, LinkedKeepsTheImage)
{
    Audio audio = testSignal (6000, 1.0f);
    for (size_t i = 0; i < audio[0].size(); ++i)
        audio[1][i] = -0.25f * audio[0][i];
    for (int osIndex : { 0, 1, 2 })
        for (int curve : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "factor index " << osIndex << " curve " << curve);
            const Settings linked =
                with ([&] (Settings& x) { x.stereoMode = 1, x.osIndex = osIndex, x.curve = curve, x.driveDb = 12.0f; });
            Settings apart = linked;
            apart.stereoMode = 0;
            auto a = audio, b = audio;
            marvokin::ClipChain chainA, chainB;
            chainA.prepare (kRate, snapshot (linked));
            chainB.prepare (kRate, snapshot (apart));
            run (chainA, a, { 512 }, [&] (size_t) { return linked; });
            run (chainB, b, { 512 }, [&] (size_t) { return apart; });

            EXPECT_EQ (a[0], b[0]) << "the louder channel";
            double largestRatioError = 0.0, largestDifferenceFromApart = 0.0;
            for (size_t i = 0; i < a[0].size(); ++i)
            {
                largestRatioError = std::max (largestRatioError, std::abs ((double) a[1][i] + 0.25 * a[0][i]));
                largestDifferenceFromApart =
                    std::max (largestDifferenceFromApart, std::abs ((double) a[1][i] - b[1][i]));
            }
            EXPECT_LT (largestRatioError, 1.0e-6);
            EXPECT_GT (largestDifferenceFromApart, 0.05) << "the quieter channel was lowered with the louder";
        }
}

// Mid/side: the side drive sets how hard the side meets the curve, and the side is brought back
// by as much after it. A pure side signal (left = -right) peaking at 0.8 against a hard ceiling of
// 0.5: clipped to 0.5 at 0 dB, untouched at -12 dB, clipped to 0.25 at +6 dB.
TEST (ClipChain, SideDriveSetsHowHardTheSideIsClipped)
{
    const auto tone = sine (4800, 500.0, 0.8f);
    Audio sideOnly = tone;
    for (auto& x : sideOnly[1])
        x = -x;

    const struct
    {
        float sideDriveDb, peak;
    } cases[] { { 0.0f, 0.5f }, { -12.0f, 0.8f }, { 6.0f, 0.5f / std::pow (10.0f, 0.3f) } };
    for (const auto& c : cases)
        for (int osIndex : { 0, 2 })
        {
            SCOPED_TRACE (testing::Message() << "side drive " << c.sideDriveDb << " factor index " << osIndex);
            const Settings s = with (
                [&] (Settings& x)
                { x.stereoMode = 2, x.osIndex = osIndex, x.curve = 1, x.steps = 64, x.sideDriveDb = c.sideDriveDb; });
            marvokin::ClipChain chain;
            chain.prepare (kRate, snapshot (s));
            auto audio = sideOnly;
            run (chain, audio, { 480 }, [&] (size_t) { return s; });
            float peak[2] {};
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 100; i < audio[0].size(); ++i)
                    peak[ch] = std::max (peak[ch], std::abs (audio[(size_t) ch][i]));
            // The oversampler's filters ring a little past a hard ceiling.
            const float tolerance = osIndex == 0 ? 1.0e-6f : 0.15f * c.peak;
            EXPECT_NEAR (peak[0], c.peak, tolerance);
            EXPECT_NEAR (peak[1], c.peak, tolerance);
        }
}

// Switching the stereo mode while a signal plays leaves no gap: below the ceiling every mode
// passes the signal, and the output goes on as if the mode had never changed.
TEST (ClipChain, SwitchingTheStereoModeIsSeamless)
{
    const auto input = testSignal (12000, 0.4f); // below the default ceiling
    for (int osIndex : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "factor index " << osIndex);
        const Settings leftRight = with ([&] (Settings& x) { x.osIndex = osIndex, x.sideDriveDb = 3.0f; });
        marvokin::ClipChain steady, switched;
        steady.prepare (kRate, snapshot (leftRight));
        switched.prepare (kRate, snapshot (leftRight));
        auto a = input, b = input;
        run (steady, a, { 256 }, [&] (size_t) { return leftRight; });
        // Every mode, into and out of mid/side from each of the others.
        const int modes[] { 0, 2, 1, 2, 0, 1, 0 };
        run (switched, b, { 256 },
             [&] (size_t blk)
             {
                 Settings s = leftRight;
                 s.stereoMode = modes[(blk / 5) % std::size (modes)];
                 return s;
             });
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < a[0].size(); ++i)
                largest = std::max (largest, std::abs (a[(size_t) ch][i] - b[(size_t) ch][i]));
        EXPECT_LT (largest, 1.0e-6f);
    }
}

// With the guard on, no output sample passes the curve's ceiling times the output gain, at
// every factor, curve, drive, ceiling and stereo mode; at factor Off it changes nothing, except in
// mid/side, where a channel is the sum of a clipped mid and side and can pass the ceiling. At the
// host rate every curve already stays inside its own ceiling in left/right and linked, so a guard
// that held it there would change nothing either: the comparison at Off catches a guard that does
// anything else there (another ceiling, a delay, a filter), and the oversampled cases catch one
// that does nothing.
TEST (ClipChain, GuardHoldsTheCeilingAfterTheOversampler)
{
    const struct
    {
        const char* name;
        Audio signal;
    } signals[] {
        { "100 Hz sine", sine (9600, 100.0, 0.9f) },
        { "5 kHz sine", sine (9600, 5000.0, 0.9f) },
        { "sweep", sweep (24000, 0.9f) },
        { "noise", testSignal (9600, 1.0f, 7) },
    };

    int sawOvershoot = 0, sawMidSideOvershootAtOff = 0;
    for (const auto& sig : signals)
        for (int mode : { 0, 1, 2 })
            for (int osIndex : { 0, 1, 2 })
                for (int curve : { 0, 1, 2 })
                    for (float driveDb : { 0.0f, 12.0f, 24.0f })
                        for (int steps : { 16, 64, 127 })
                        {
                            // The sines are centred (no side): every mode is left/right for them.
                            if (mode != 0 && std::string_view (sig.name).ends_with ("sine"))
                                continue;
                            SCOPED_TRACE (testing::Message()
                                          << sig.name << " mode " << mode << " factor index " << osIndex << " curve "
                                          << curve << " drive " << driveDb << " steps " << steps);
                            const Settings off = with (
                                [&] (Settings& s)
                                {
                                    s.stereoMode = mode, s.osIndex = osIndex, s.curve = curve, s.driveDb = driveDb,
                                    s.steps = steps, s.outputDb = -1.5f, s.sideDriveDb = mode == 2 ? -6.0f : 0.0f;
                                });
                            Settings on = off;
                            on.guard = true;

                            auto guarded = sig.signal, plain = sig.signal;
                            marvokin::ClipChain a, b;
                            a.prepare (kRate, snapshot (on));
                            b.prepare (kRate, snapshot (off));
                            run (a, guarded, { 480 }, [&] (size_t) { return on; });
                            run (b, plain, { 480 }, [&] (size_t) { return off; });

                            const float ceiling = curve == 1 ? (float) (steps / 128.0) : 1.0f;
                            const float limit = ceiling * std::pow (10.0f, 0.05f * -1.5f);
                            float peakGuarded = 0.0f, peakPlain = 0.0f;
                            for (int ch = 0; ch < 2; ++ch)
                                for (size_t i = 0; i < guarded[0].size(); ++i)
                                {
                                    peakGuarded = std::max (peakGuarded, std::abs (guarded[(size_t) ch][i]));
                                    peakPlain = std::max (peakPlain, std::abs (plain[(size_t) ch][i]));
                                }
                            EXPECT_LE (peakGuarded, limit);
                            if (osIndex == 0 && mode != 2)
                            {
                                EXPECT_EQ (guarded, plain);
                            }
                            sawOvershoot += peakPlain > limit;
                            sawMidSideOvershootAtOff += osIndex == 0 && mode == 2 && peakPlain > limit;
                        }
    EXPECT_GT (sawOvershoot, 0) << "the cases should include the oversampler's overshoot";
    EXPECT_GT (sawMidSideOvershootAtOff, 0) << "the cases should include mid/side's overshoot at the host rate";
}

// A rate the chain cannot work at (a host that activates before it sets up processing gives 0)
// passes the input delayed by the latency, without a NaN; a valid rate later restores the chain.
TEST (ClipChain, UnusableSampleRatePassesDelayedDryUntilAValidOne)
{
    const double rates[] { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 1.0e6 };
    const Settings driven = with ([] (Settings& s) { s.osIndex = 2, s.driveDb = 12.0f, s.monoLow = 0.5f; });

    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        marvokin::ClipChain chain;
        chain.prepare (rate, snapshot (driven));
        EXPECT_FALSE (chain.canProcess());

        const auto input = testSignal (3000, 1.0f);
        auto audio = input;
        run (chain, audio, { 256, 5 }, [&] (size_t) { return driven; });
        EXPECT_EQ (audio, delayed (input, marvokin::kLatencySamples));

        chain.prepare (kRate, snapshot (driven));
        chainmodel::Model model (true); // the curves' own exp and tanh, as the chain uses them
        model.prepare (kRate, driven);
        auto expected = input;
        audio = input;
        run (chain, audio, { 512 }, [&] (size_t) { return driven; });
        {
            FlushDenormals flush;
            model.process (expected, 0, (int) expected[0].size(), driven);
        }
        EXPECT_EQ (audio, expected);
    }
}

// Empty blocks, blocks without channels, mono blocks and very long blocks.
TEST (ClipChain, BlocksOfAnyShape)
{
    const Settings s = with ([] (Settings& x) { x.osIndex = 1, x.driveDb = 6.0f; });
    marvokin::ClipChain chain;
    chain.prepare (kRate, snapshot (s));
    chain.setParameters (snapshot (s));

    EXPECT_EQ (chain.gainReductionDb (chain.process (nullptr, 0, 512)), 0.0f);
    float sample = 0.5f;
    float* one[] { &sample, &sample };
    EXPECT_EQ (chain.gainReductionDb (chain.process (one, 2, 0)), 0.0f);
    EXPECT_EQ (sample, 0.5f);

    std::vector<float> mono (70000, 0.9f);
    float* monoChannels[] { mono.data() };
    const auto levels = chain.process (monoChannels, 1, (int) mono.size());
    for (float y : mono)
        ASSERT_TRUE (std::isfinite (y));
    EXPECT_LT (chain.gainReductionDb (levels), 0.0f);
    EXPECT_NEAR (mono.back(), 1.0f, 0.01f); // 1.8 through the soft curve, just under full scale
}

// The gain-reduction figure: block peaks after and before the clipper, in dB, floored at -60.
TEST (ClipChain, GainReductionFromTheBlockPeaks)
{
    const struct
    {
        const char* name;
        float level;
        int curve, steps;
        float driveDb;
        bool bypass;
        float expected, tolerance;
    } cases[] {
        { "hard at half scale, driven peak 2", 1.0f, 1, 64, 6.0206f, false, -12.0f, 0.05f },
        { "below the ceiling", 0.25f, 1, 64, 0.0f, false, 0.0f, 0.0f },
        { "silence", 0.0f, 1, 64, 12.0f, false, 0.0f, 0.0f },
        { "heavy clipping floors at -60", 1.0f, 1, 1, 24.0f, false, -60.0f, 0.0f },
        { "bypassed", 1.0f, 1, 64, 12.0f, true, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Settings s = with ([&] (Settings& x)
                                 { x.curve = c.curve, x.steps = c.steps, x.driveDb = c.driveDb, x.bypass = c.bypass; });
        marvokin::ClipChain chain;
        chain.prepare (kRate, snapshot (s));
        chain.setParameters (snapshot (s));
        auto audio = sine (4800, 1000.0, c.level);
        float* channels[] { audio[0].data(), audio[1].data() };
        // The first 20 samples of wet are the delay line's silence; measure a later block.
        chain.process (channels, 2, 2400);
        float* later[] { audio[0].data() + 2400, audio[1].data() + 2400 };
        EXPECT_NEAR (chain.gainReductionDb (chain.process (later, 2, 2400)), c.expected, c.tolerance);
    }
}

// Toggling bypass on a driven signal at full mix crossfades: no output step larger than the
// largest step of either side alone.
TEST (ClipChain, BypassToggleIsSeamlessOnADrivenSignal)
{
    const Settings on = with ([] (Settings& s) { s.curve = 1, s.steps = 64, s.driveDb = 12.0f; });
    Settings bypassed = on;
    bypassed.bypass = true;

    const auto input = sine (24000, 200.0, 1.0f);
    const auto largestStep = [] (const Audio& a, size_t from)
    {
        float step = 0.0f;
        for (const auto& ch : a)
            for (size_t i = from + 1; i < ch.size(); ++i)
                step = std::max (step, std::abs (ch[i] - ch[i - 1]));
        return step;
    };

    auto processed = input, toggled = input;
    marvokin::ClipChain a, b;
    a.prepare (kRate, snapshot (on));
    b.prepare (kRate, snapshot (on));
    run (a, processed, { 256 }, [&] (size_t) { return on; });
    // Bypass on at block 20, off again at block 60.
    run (b, toggled, { 256 }, [&] (size_t blk) { return blk >= 20 && blk < 60 ? bypassed : on; });

    // Mid-fade the output is (1 - b) wet + b dry with b moving by 1 / fadeSamples a sample, so a
    // step is at most the larger step of the two sides plus that much of the gap between them (and
    // a few float steps of rounding in the mix).
    constexpr int fadeSamples = 960; // floor (0.02 * 48000): the 20 ms fade
    const auto dry = delayed (input, 20);
    float gap = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[0].size(); ++i)
            gap = std::max (gap, std::abs (processed[(size_t) ch][i] - dry[(size_t) ch][i]));
    const float sides = std::max (largestStep (processed, 40), largestStep (dry, 40));
    EXPECT_LE (largestStep (toggled, 40), sides + gap / fadeSamples + 4.0f * std::numeric_limits<float>::epsilon());
    float bypassedDifference = 0.0f;
    for (size_t i = 30 * 256; i < 50 * 256; ++i)
        bypassedDifference = std::max (bypassedDifference, std::abs (processed[0][i] - toggled[0][i]));
    EXPECT_GT (bypassedDifference, 0.1f) << "bypass took effect";
}
