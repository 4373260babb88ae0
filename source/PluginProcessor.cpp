#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "PluginEditor.h"
#include "dsp/Constants.h"
#include "dsp/Gain.h"
#include "dsp/MonoLowCrossover.h"
#include "dsp/PeakMeter.h"
#include "dsp/TransferCurves.h"

#include <charconv>

namespace
{

// Parameter texts are the same in every locale: "." as separator, no grouping.
juce::String decimalText (float value)
{
    char text[64];
    const double v = (double) value + 0.0; // turns -0 into +0
    const auto result = std::to_chars (text, text + sizeof (text), v, std::chars_format::fixed, 1);
    return juce::String (text, (size_t) (result.ptr - text));
}

juce::String formatDb (float value, int /*maximumLength*/)
{
    return (value > 0.0f ? "+" : "") + decimalText (value) + " dB";
}

/** Channels 0 and 1 (or 0 alone) into a loudness meter; further channels pass unmeasured. */
void measureLoudness (marvokin::LoudnessMeter& meter, const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() > 0)
        meter.process (buffer.getReadPointer (0), buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr,
                       buffer.getNumSamples());
}

template <typename Value>
Value clampTruncated (float raw, Value lo, Value hi) noexcept
{
    const float v = juce::jlimit ((float) lo, (float) hi, std::trunc (raw)); // NaN stays NaN
    return std::isnan (v) ? lo : (Value) v;
}

} // namespace

//==============================================================================
MarvokinProcessor::MarvokinProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    apvts (*this, nullptr, "PARAMETERS", createLayout())
{
    using namespace marvokin;
    bypassParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (paramIds::bypass));
    driveDbValue = apvts.getRawParameterValue (paramIds::driveDb);
    thresholdStepsValue = apvts.getRawParameterValue (paramIds::thresholdSteps);
    curveValue = apvts.getRawParameterValue (paramIds::curve);
    oversamplingValue = apvts.getRawParameterValue (paramIds::oversampling);
    outputDbValue = apvts.getRawParameterValue (paramIds::outputDb);
    monoLowValue = apvts.getRawParameterValue (paramIds::monoLow);
    mixValue = apvts.getRawParameterValue (paramIds::mix);
    deltaValue = apvts.getRawParameterValue (paramIds::delta);
    jassert (bypassParam != nullptr && deltaValue != nullptr);
}

MarvokinProcessor::~MarvokinProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout MarvokinProcessor::createLayout()
{
    using namespace marvokin;
    using juce::ParameterID;
    constexpr int v = paramIds::versionHint;

    const auto dbAttributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (formatDb);

    const auto hertzAttributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
        [] (float value, int) -> juce::String
        {
            if (value < kMonoLowOffBelow)
                return "Off";
            return juce::String ((juce::int64) std::nearbyint (monoLowFrequency (value))) + " Hz";
        });

    const auto percentAttributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
        [] (float value, int) { return decimalText (value) + " %"; });

    // The one table of parameters: ID, name, range and default, in the order hosts list them.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { paramIds::driveDb, v }, "Drive",
                                                             juce::NormalisableRange<float> (-6.0f, 24.0f, 0.1f, 1.0f),
                                                             0.0f, dbAttributes),
                std::make_unique<juce::AudioParameterInt> (ParameterID { paramIds::thresholdSteps, v }, "Threshold", 1,
                                                           127, 100),
                std::make_unique<juce::AudioParameterChoice> (ParameterID { paramIds::curve, v }, "Curve",
                                                              juce::StringArray { "Default", "Hard", "Tanh" }, 0),
                std::make_unique<juce::AudioParameterChoice> (ParameterID { paramIds::oversampling, v }, "Oversampling",
                                                              juce::StringArray { "Off", "4x", "8x" }, 0),
                std::make_unique<juce::AudioParameterFloat> (ParameterID { paramIds::outputDb, v }, "Output",
                                                             juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f, 1.0f),
                                                             0.0f, dbAttributes),
                std::make_unique<juce::AudioParameterFloat> (ParameterID { paramIds::monoLow, v }, "Mono Low",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f),
                                                             0.0f, hertzAttributes),
                std::make_unique<juce::AudioParameterFloat> (ParameterID { paramIds::mix, v }, "Mix",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                             100.0f, percentAttributes),
                std::make_unique<juce::AudioParameterBool> (ParameterID { paramIds::delta, v }, "Delta", false),
                std::make_unique<juce::AudioParameterBool> (ParameterID { paramIds::bypass, v }, "Bypass", false));
    return layout;
}

//==============================================================================
const juce::String MarvokinProcessor::getName() const
{
    return "Marvokin";
}

double MarvokinProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool MarvokinProcessor::acceptsMidi() const
{
    return false;
}
bool MarvokinProcessor::producesMidi() const
{
    return false;
}
juce::AudioProcessorParameter* MarvokinProcessor::getBypassParameter() const
{
    return bypassParam;
}

juce::AudioProcessorEditor* MarvokinProcessor::createEditor()
{
    return new MarvokinEditor (*this);
}
bool MarvokinProcessor::hasEditor() const
{
    return true;
}

// One nameless program; the page keeps presets of its own that only set parameter values.
int MarvokinProcessor::getNumPrograms()
{
    return 1;
}
int MarvokinProcessor::getCurrentProgram()
{
    return 0;
}
void MarvokinProcessor::setCurrentProgram (int)
{
}
const juce::String MarvokinProcessor::getProgramName (int)
{
    return {};
}
void MarvokinProcessor::changeProgramName (int, const juce::String&)
{
}

bool MarvokinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void MarvokinProcessor::readParameters (marvokin::ParamSnapshot& s) const noexcept
{
    using namespace marvokin;
    s.curve = clampTruncated (curveValue->load (std::memory_order_relaxed), 0, 2);
    s.thresholdSteps = clampTruncated (thresholdStepsValue->load (std::memory_order_relaxed), 1, 127);
    s.driveDb = driveDbValue->load (std::memory_order_relaxed);
    s.osFactor = osFactorTable[(size_t) clampTruncated (oversamplingValue->load (std::memory_order_relaxed), 0, 2)];
    s.outputDb = outputDbValue->load (std::memory_order_relaxed);
    s.monoLow = monoLowValue->load (std::memory_order_relaxed);
    s.delta = deltaValue->load (std::memory_order_relaxed) > 0.5f;
    s.mix = mixValue->load (std::memory_order_relaxed) * 0.01f;
}

void MarvokinProcessor::prepareToPlay (double newSampleRate, int)
{
    using namespace marvokin;
    readParameters (incomingParams);
    activeParams = incomingParams;
    sampleRate = newSampleRate;

    designCrossover (lowPass, highPass, monoLowHz, sampleRate);
    clearCrossoverState (lowPass, highPass);
    if (activeParams.monoLow >= kMonoLowOffBelow)
    {
        const double f = monoLowFrequency (activeParams.monoLow);
        if (f != monoLowHz)
        {
            monoLowHz = f;
            designCrossover (lowPass, highPass, monoLowHz, sampleRate);
        }
    }

    for (auto& ch : channelDsp)
    {
        ch.resetWetPath();
        ch.dryDelay.clear();
    }

    const int rampLength = (int) std::floor (0.02 * sampleRate);
    for (auto* smoother : { &driveSmoother, &outputSmoother, &mixSmoother, &bypassFade })
        smoother->reset (rampLength);

    driveSmoother.setCurrentAndTargetValue (dbToGain (activeParams.driveDb));
    outputSmoother.setCurrentAndTargetValue (dbToGain (activeParams.outputDb));
    mixSmoother.setCurrentAndTargetValue (activeParams.mix);
    bypassFade.setCurrentAndTargetValue (bypassParam->get() ? 1.0f : 0.0f);

    inLoudness.prepare (sampleRate);
    outLoudness.prepare (sampleRate);

    setLatencySamples (kLatencySamples);
}

void MarvokinProcessor::releaseResources()
{
}

void MarvokinProcessor::applyMonoLowChange (float incoming) noexcept
{
    using namespace marvokin;
    if (! (incoming >= kMonoLowOffBelow))
        return; // off (or not a number): sections keep coefficients and state

    const bool switchingOn = ! (activeParams.monoLow >= kMonoLowOffBelow);
    if (! switchingOn && incoming == activeParams.monoLow)
        return;

    if (switchingOn)
        clearCrossoverState (lowPass, highPass); // no stale history from an earlier on-period

    const double f = monoLowFrequency (incoming);
    if (f != monoLowHz)
    {
        monoLowHz = f;
        designCrossover (lowPass, highPass, monoLowHz, sampleRate); // state kept: no click on a sweep
    }
}

void MarvokinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    using namespace marvokin;
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    raisePeak (inPeak, buffer.getMagnitude (0, numSamples));
    measureLoudness (inLoudness, buffer);

    readParameters (incomingParams);

    if (incomingParams.osFactor != activeParams.osFactor)
        for (auto& ch : channelDsp)
            ch.resetWetPath();

    applyMonoLowChange (incomingParams.monoLow);

    if (incomingParams.driveDb != activeParams.driveDb)
        driveSmoother.setTargetValue (dbToGain (incomingParams.driveDb));
    if (incomingParams.outputDb != activeParams.outputDb)
        outputSmoother.setTargetValue (dbToGain (incomingParams.outputDb));
    if (incomingParams.mix != activeParams.mix)
        mixSmoother.setTargetValue (incomingParams.mix);

    activeParams = incomingParams;

    const bool bypassed = static_cast<const juce::AudioProcessorParameter*> (bypassParam)->getValue() >= 0.5f;
    bypassFade.setTargetValue (bypassed ? 1.0f : 0.0f);

    const bool monoLowActive = numChannels >= 2 && activeParams.monoLow >= kMonoLowOffBelow;

    float wetPeak = 0.0f, drivenPeak = 0.0f;
    if (numChannels > 0 && numSamples > 0)
        std::tie (wetPeak, drivenPeak) = processSamples (buffer, monoLowActive);

    grDb.store (bypassed ? 0.0f : gainReductionDb (wetPeak, drivenPeak), std::memory_order_relaxed);
    raisePeak (outPeak, buffer.getMagnitude (0, numSamples));
    measureLoudness (outLoudness, buffer);
}

std::pair<float, float> MarvokinProcessor::processSamples (juce::AudioBuffer<float>& buffer,
                                                           bool monoLowActive) noexcept
{
    using namespace marvokin;
    // Samples go through the chain in chunks, stage by stage; each stage still sees every sample
    // in order, so the result equals a sample-by-sample loop while the oversampler gets runs of
    // samples it can compute side by side.
    constexpr int kChunk = 64;

    const int numSamples = buffer.getNumSamples();
    const int numProcessed = std::min (buffer.getNumChannels(), 2); // channels from 2 on pass untouched
    const int curve = activeParams.curve;
    const int factor = activeParams.osFactor;
    const bool delta = activeParams.delta;
    const double t = ceilingForSteps (activeParams.thresholdSteps);
    const double oneMinusT = 1.0 - t;

    float* const data[2] { buffer.getWritePointer (0), numProcessed > 1 ? buffer.getWritePointer (1) : nullptr };
    float wetPeak = 0.0f, drivenPeak = 0.0f;

    float gD[kChunk], gO[kChunk], w[kChunk], fade[kChunk];
    float dry[2][kChunk], driven[2][kChunk], wet[2][kChunk];

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            gD[i] = driveSmoother.getNextValue();
            gO[i] = outputSmoother.getNextValue();
            w[i] = mixSmoother.getNextValue();
            fade[i] = bypassFade.getNextValue();
        }

        for (int c = 0; c < numProcessed; ++c)
            std::copy (data[c] + start, data[c] + start + n, dry[c]);

        if (monoLowActive)
        {
            for (int i = 0; i < n; ++i)
            {
                float left = dry[0][i], right = dry[1][i];
                processMonoLow (lowPass, highPass, left, right); // the dry copy keeps the unfolded signal
                driven[0][i] = left * gD[i];
                driven[1][i] = right * gD[i];
            }
            clearNonFiniteCrossoverState (lowPass, highPass);
        }
        else
        {
            for (int c = 0; c < numProcessed; ++c)
                for (int i = 0; i < n; ++i)
                    driven[c][i] = dry[c][i] * gD[i];
        }

        for (int c = 0; c < numProcessed; ++c)
        {
            auto& ch = channelDsp[c];

            if (factor == 1)
                for (int i = 0; i < n; ++i)
                    wet[c][i] = ch.wetDelay.push (clipSample (curve, driven[c][i], t, oneMinusT));
            else
                (factor == 4 ? ch.os4 : ch.os8).process (driven[c], wet[c], n, curve, t); // 20 samples late already

            for (int i = 0; i < n; ++i)
            {
                const float drivenD = ch.drivenDelay.push (driven[c][i]);
                const float dryD = ch.dryDelay.push (dry[c][i]);

                float out = delta ? drivenD - wet[c][i] : w[i] * wet[c][i] + (1.0f - w[i]) * dryD;
                out *= gO[i];

                // Bypass is the input delayed by the reported latency, crossfaded in and out.
                if (fade[i] >= 1.0f)
                    out = dryD;
                else if (fade[i] > 0.0f)
                    out = (1.0f - fade[i]) * out + fade[i] * dryD;

                data[c][start + i] = out;
                wetPeak = std::max (wetPeak, std::abs (wet[c][i]));
                drivenPeak = std::max (drivenPeak, std::abs (driven[c][i]));
            }
        }
    }

    return { wetPeak, drivenPeak };
}

//==============================================================================
// The framework's plug-in wrappers create the processor through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarvokinProcessor();
}
