#include "ChainCases.h"
#include "ChainModel.h"
#include "FloatSteps.h"
#include "ProcessorHarness.h"

#include "dsp/TransferCurves.h"

#include <gtest/gtest.h>

#include <numeric>

using chainmodel::Settings;
using namespace harness;
using marvokin::testsupport::floatStepsApart;

namespace
{
constexpr double kRate = 48000.0;

using testsignals::delayed;
using testsignals::with;
} // namespace

// The processor against the sample-by-sample model: every configuration, blocks of varying
// sizes, and parameter changes between blocks, bit for bit with the curves' own exp and tanh,
// and with the C library's every sample the same float or one float step away.
TEST (Chain, MatchesTheModelBitForBit)
{
    const auto& blockSizes = chaincases::bitExactBlockSizes;
    for (const auto& c : chaincases::bitExactCases)
    {
        SCOPED_TRACE (c.name);
        MarvokinProcessor p;
        apply (p, c.start);
        p.prepareToPlay (kRate, 4096);
        chainmodel::Model model (true), libraryModel;
        model.prepare (kRate, c.start);
        libraryModel.prepare (kRate, c.start);

        auto audio = testSignal (2, 12000, c.level);
        auto expected = audio, libraryExpected = audio;
        int start = 0;
        for (size_t b = 0; start < (int) audio[0].size(); ++b)
        {
            const auto& settings = b < chaincases::bitExactChangeBlock ? c.start : c.change;
            const int n = std::min (blockSizes[b % blockSizes.size()], (int) audio[0].size() - start);
            apply (p, settings);
            std::vector<float*> pointers { audio[0].data(), audio[1].data() };
            juce::AudioBuffer<float> block (pointers.data(), 2, start, n);
            juce::MidiBuffer midi;
            p.processBlock (block, midi);
            {
                juce::ScopedNoDenormals noDenormals; // the processor flushes denormals too
                model.process (expected, start, n, settings);
                libraryModel.process (libraryExpected, start, n, settings);
            }
            start += n;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < audio[0].size(); ++i)
            {
                ASSERT_EQ (audio[(size_t) ch][i], expected[(size_t) ch][i]) << "channel " << ch << " sample " << i;
                const float y = audio[(size_t) ch][i], z = libraryExpected[(size_t) ch][i];
                ASSERT_LE (floatStepsApart (y, z), 1)
                    << "channel " << ch << " sample " << i << ": " << y << " against " << z;
            }
    }
}

TEST (Chain, CleanSignalComesOutExactlyTwentySamplesLate)
{
    MarvokinProcessor p;
    p.prepareToPlay (kRate, 512);
    const auto input = testSignal (2, 4000, 0.5f); // stays below the default ceiling of 100/128
    auto audio = input;
    run (p, audio, { 256, 3, 999 });
    EXPECT_EQ (audio, delayed (input, 20));
    EXPECT_EQ (p.getLatencySamples(), 20);
}

TEST (Chain, ImpulseIsCentredTwentySamplesLateAtEveryFactor)
{
    for (int osIndex : { 0, 1, 2 })
    {
        SCOPED_TRACE (osIndex);
        MarvokinProcessor p;
        setParameter (p.apvts, "oversampling", (float) osIndex);
        p.prepareToPlay (kRate, 512);
        std::vector<std::vector<float>> audio (2, std::vector<float> (200, 0.0f));
        audio[0][50] = audio[1][50] = 0.25f;
        run (p, audio, { 64 });

        const auto peak = std::max_element (audio[0].begin(), audio[0].end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - audio[0].begin(), 70);
        EXPECT_NEAR (std::accumulate (audio[0].begin(), audio[0].end(), 0.0), 0.25, 1.0e-6); // unity gain at DC
        if (osIndex == 0)
        {
            EXPECT_EQ (*peak, 0.25f);
        }
        for (int k = 1; k < 45; ++k)
            EXPECT_NEAR (audio[0][(size_t) (70 - k)], audio[0][(size_t) (70 + k)], 1.0e-7f);
    }
}

TEST (Chain, TransferCurvesAtChosenPoints)
{
    const double t = 0.5;
    const struct
    {
        int curve;
        float x, y;
    } cases[] {
        { 0, 0.25f, 0.25f },
        { 0, 0.5f, 0.5f },
        { 0, -0.5f, -0.5f },
        { 0, 1.0f, (float) (1.0 - 0.5 * std::exp (-1.0)) },
        { 0, -2.0f, (float) -(1.0 - 0.5 * std::exp (-3.0)) },
        { 0, INFINITY, 1.0f },
        { 1, 0.3f, 0.3f },
        { 1, 0.9f, 0.5f },
        { 1, -7.0f, -0.5f },
        { 1, INFINITY, 0.5f },
        { 2, 0.5f, 0.5f },
        { 2, 1.0f, (float) (0.5 + 0.5 * std::tanh (1.0)) },
        { 2, -INFINITY, -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (marvokin::clipSample (c.curve, c.x, t, 1.0 - t), c.y) << "curve " << c.curve << " at " << c.x;

    // Full-scale sine at +20 dB: "Hard" holds the ceiling; the soft curves go above it, never past 1.
    for (int curve : { 0, 1, 2 })
    {
        float peak = 0.0f;
        for (int i = 0; i < 1000; ++i)
            peak = std::max (peak,
                             std::abs (marvokin::clipSample (curve, 10.0f * std::sin (0.01f * (float) i), t, 1.0 - t)));
        if (curve == 1)
            EXPECT_EQ (peak, 0.5f);
        else
            EXPECT_TRUE (peak > 0.5f && peak <= 1.0f) << peak;
    }
}

TEST (Chain, DriveRampsOverTwentyMillisecondsAndRestartsFromTheValueReached)
{
    MarvokinProcessor p;
    p.prepareToPlay (kRate, 4096);
    const int ramp = 960; // floor (0.02 * 48000)

    // A constant 0.01 in; the output (20 samples late) shows the drive gain.
    auto gainsFor = [&] (int n)
    {
        std::vector<std::vector<float>> audio (2, std::vector<float> ((size_t) n, 0.01f));
        run (p, audio, { n });
        return audio[0];
    };
    gainsFor (100);
    setParameter (p.apvts, "drive_db", 6.0f);
    const auto first = gainsFor (500);
    setParameter (p.apvts, "drive_db", 12.0f);
    const auto second = gainsFor (2000);

    const float g6 = std::pow (10.0f, 0.3f), g12 = std::pow (10.0f, 0.6f);
    EXPECT_FLOAT_EQ (first[20] / 0.01f, 1.0f + (g6 - 1.0f) / ramp);
    const float reached = 1.0f + (g6 - 1.0f) * 500.0f / ramp;
    EXPECT_NEAR (second[20] / 0.01f, reached + (g12 - reached) / ramp,
                 1.0e-4f);                                     // a new full ramp from the value reached
    EXPECT_NEAR (second[20 + ramp - 1] / 0.01f, g12, 1.0e-4f); // a full ramp later it arrives
    EXPECT_LT (second[20 + ramp - 2] / 0.01f, g12 - 1.0e-4f);
    EXPECT_EQ (second[20 + ramp + 100], second[20 + ramp + 500]);
}

TEST (Chain, DeltaIsSilentBelowTheCeiling)
{
    MarvokinProcessor p;
    setParameter (p.apvts, "delta", 1.0f);
    p.prepareToPlay (kRate, 512);
    auto audio = testSignal (2, 3000, 0.6f);
    run (p, audio, { 128 });
    for (const auto& ch : audio)
        for (float s : ch)
            ASSERT_EQ (s, 0.0f);
}

TEST (Chain, MixZeroIsTheDelayedDryTimesOutputGain)
{
    MarvokinProcessor p;
    apply (p,
           with (
               [] (Settings& s)
               {
                   s.mixPercent = 0.0f;
                   s.driveDb = 24.0f;
                   s.curve = 1;
                   s.osIndex = 2;
                   s.monoLow = 1.0f;
                   s.outputDb = -6.0f;
               }));
    p.prepareToPlay (kRate, 512);
    const auto input = testSignal (2, 3000, 1.0f);
    auto audio = input;
    run (p, audio, { 512 });
    const auto dry = delayed (input, 20);
    const float g = std::pow (10.0f, -0.3f);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < audio[0].size(); ++i)
            ASSERT_EQ (audio[(size_t) ch][i], (1.0f - 0.0f) * dry[(size_t) ch][i] * g + 0.0f);
    EXPECT_LT (p.grDb.load(), -1.0f); // the clipper still works, and the meter shows it
}

TEST (Chain, BypassIsTheInputDelayedByTheLatency)
{
    MarvokinProcessor p;
    apply (p,
           with (
               [] (Settings& s)
               {
                   s.bypass = true;
                   s.driveDb = 24.0f;
                   s.osIndex = 2;
               }));
    p.prepareToPlay (kRate, 512);
    const auto input = testSignal (2, 5000, 1.0f);
    auto audio = input;
    run (p, audio, { 512, 17 });

    // A host compensating the reported latency shifts the output back by it: it lines up exactly.
    const int latency = p.getLatencySamples();
    ASSERT_EQ (latency, 20);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i + (size_t) latency < input[0].size(); ++i)
            ASSERT_EQ (audio[(size_t) ch][i + (size_t) latency], input[(size_t) ch][i]);
    EXPECT_EQ (p.grDb.load(), 0.0f);
}

TEST (Chain, TogglingBypassOnASteadySineIsSeamless)
{
    MarvokinProcessor p;
    setParameter (p.apvts, "mix", 0.0f);
    p.prepareToPlay (kRate, 256);
    auto audio = testsignals::sine (kRate, 20000, 440.0, 0.8);
    const auto input = audio;

    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < 20000; start += 256, ++block)
    {
        setParameter (p.apvts, "bypass", (block / 10) % 2 == 1 ? 1.0f : 0.0f);
        std::vector<float*> pointers { audio[0].data(), audio[1].data() };
        juce::AudioBuffer<float> b (pointers.data(), 2, start, std::min (256, 20000 - start));
        p.processBlock (b, midi);
    }
    const auto expected = delayed (input, 20);
    for (size_t i = 0; i < audio[0].size(); ++i)
        ASSERT_NEAR (audio[0][i], expected[0][i], 1.0e-6f) << i;
}

TEST (Chain, MonoAndMultichannelBuffers)
{
    MarvokinProcessor p;
    apply (p,
           with (
               [] (Settings& s)
               {
                   s.monoLow = 1.0f;
                   s.curve = 1;
                   s.steps = 32;
               }));
    p.prepareToPlay (kRate, 512);

    // Mono: channel 0 only, and mono-low and the stereo mode do nothing.
    for (float stereoMode : { 0.0f, 1.0f, 2.0f })
    {
        setParameter (p.apvts, "stereo_mode", stereoMode);
        setParameter (p.apvts, "side_drive_db", 12.0f);
        p.prepareToPlay (kRate, 512);
        auto mono = testSignal (1, 2000, 0.2f);
        const auto monoIn = mono;
        run (p, mono, { 512 });
        EXPECT_EQ (mono, delayed (monoIn, 20)) << "stereo mode " << stereoMode;
    }

    // Three channels: the third passes untouched, but both meters include it.
    p.prepareToPlay (kRate, 512);
    p.inPeak = 0.0f;
    p.outPeak = 0.0f;
    std::vector<std::vector<float>> three (3, std::vector<float> (512, 0.0f));
    three[2][100] = 1.0f;
    run (p, three, { 512 });
    EXPECT_EQ (three[2][100], 1.0f);
    EXPECT_EQ (p.inPeak.load(), 1.0f);
    EXPECT_EQ (p.outPeak.load(), 1.0f);
    EXPECT_EQ (p.grDb.load(), 0.0f);
}

TEST (Chain, MonoLowJustBelowItsThresholdIsBitExact)
{
    const auto input = testSignal (2, 4000, 0.9f, 7);
    std::vector<std::vector<float>> outputs;
    for (float position : { 0.0f, 0.02f })
    {
        MarvokinProcessor p;
        apply (p,
               with (
                   [&] (Settings& s)
                   {
                       s.monoLow = position;
                       s.driveDb = 6.0f;
                   }));
        p.prepareToPlay (kRate, 512);
        auto audio = input;
        run (p, audio, { 512 });
        outputs.push_back (audio[0]);
        outputs.push_back (audio[1]);
    }
    EXPECT_EQ (outputs[0], outputs[2]);
    EXPECT_EQ (outputs[1], outputs[3]);
}

// One bad sample must not silence the plug-in for the rest of the session.
TEST (Chain, RecoversFromNonFiniteInputWithMonoLowOn)
{
    constexpr int kRecovery = 200; // samples after the last bad one until the output is finite
    for (int stereoMode : { 0, 1, 2 })
        for (int osIndex : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "stereo mode " << stereoMode << " factor index " << osIndex);
            MarvokinProcessor p;
            apply (p,
                   with (
                       [&] (Settings& s)
                       {
                           s.monoLow = 0.5f;
                           s.osIndex = osIndex;
                           s.stereoMode = stereoMode;
                       }));
            p.prepareToPlay (kRate, 256);
            auto audio = testSignal (2, 4096, 0.5f);
            audio[0][300] = std::numeric_limits<float>::quiet_NaN();
            audio[1][301] = INFINITY;
            audio[0][302] = -INFINITY;
            run (p, audio, { 256 });
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 302 + kRecovery; i < audio[0].size(); ++i)
                    ASSERT_TRUE (std::isfinite (audio[(size_t) ch][i])) << "channel " << ch << " sample " << i;
        }
}
