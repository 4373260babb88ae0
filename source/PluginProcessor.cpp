#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "dsp/Constants.h"
#include "dsp/MonoLowCrossover.h"
#include "dsp/PeakMeter.h"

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

template <typename Value>
Value clampTruncated (float raw, Value lo, Value hi) noexcept
{
    return (Value) juce::jlimit ((float) lo, (float) hi, std::trunc (raw));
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
    bypassParam = dynamic_cast<ToggleParameter*> (apvts.getParameter (paramIds::bypass));
    driveDbValue = apvts.getRawParameterValue (paramIds::driveDb);
    thresholdStepsValue = apvts.getRawParameterValue (paramIds::thresholdSteps);
    curveValue = apvts.getRawParameterValue (paramIds::curve);
    oversamplingValue = apvts.getRawParameterValue (paramIds::oversampling);
    outputDbValue = apvts.getRawParameterValue (paramIds::outputDb);
    monoLowValue = apvts.getRawParameterValue (paramIds::monoLow);
    mixValue = apvts.getRawParameterValue (paramIds::mix);
    deltaValue = apvts.getRawParameterValue (paramIds::delta);
    guardValue = apvts.getRawParameterValue (paramIds::guard);
    jassert (bypassParam != nullptr && deltaValue != nullptr && guardValue != nullptr);

    // Some hosts read the latency before they activate the plug-in.
    setLatencySamples (kLatencySamples);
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
    layout.add (std::make_unique<FloatParameter> (ParameterID { paramIds::driveDb, v }, "Drive",
                                                  juce::NormalisableRange<float> (-6.0f, 24.0f, 0.1f, 1.0f), 0.0f,
                                                  dbAttributes),
                std::make_unique<IntParameter> (ParameterID { paramIds::thresholdSteps, v }, "Threshold", 1, 127, 100),
                std::make_unique<ChoiceParameter> (ParameterID { paramIds::curve, v }, "Curve",
                                                   juce::StringArray { "Default", "Hard", "Tanh" }, 0),
                std::make_unique<ChoiceParameter> (ParameterID { paramIds::oversampling, v }, "Oversampling",
                                                   juce::StringArray { "Off", "4x", "8x" }, 0),
                std::make_unique<FloatParameter> (ParameterID { paramIds::outputDb, v }, "Output",
                                                  juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f, 1.0f), 0.0f,
                                                  dbAttributes),
                std::make_unique<FloatParameter> (ParameterID { paramIds::monoLow, v }, "Mono Low",
                                                  juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f), 0.0f,
                                                  hertzAttributes),
                std::make_unique<FloatParameter> (ParameterID { paramIds::mix, v }, "Mix",
                                                  juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f), 100.0f,
                                                  percentAttributes),
                std::make_unique<ToggleParameter> (ParameterID { paramIds::delta, v }, "Delta", false),
                std::make_unique<ToggleParameter> (ParameterID { paramIds::bypass, v }, "Bypass", false),
                std::make_unique<ToggleParameter> (ParameterID { paramIds::guard, v }, "Guard", false));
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

// One nameless program; the page keeps presets of its own that only set parameter values. The LV2
// description would list that program as a preset with a blank name, so under LV2 there is none.
int MarvokinProcessor::getNumPrograms()
{
    return wrapperType == wrapperType_LV2 ? 0 : 1;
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
    // Each field changes only when its parameter holds a finite number.
    const auto read = [] (const std::atomic<float>* value, auto& field, auto convert)
    {
        const float v = value->load (std::memory_order_relaxed);
        if (std::isfinite (v))
            field = convert (v);
    };
    const auto asIs = [] (float v) { return v; };

    read (curveValue, s.curve, [] (float v) { return clampTruncated (v, 0, 2); });
    read (thresholdStepsValue, s.thresholdSteps, [] (float v) { return clampTruncated (v, 1, 127); });
    read (driveDbValue, s.driveDb, asIs);
    read (oversamplingValue, s.osFactor, [] (float v) { return osFactorTable[(size_t) clampTruncated (v, 0, 2)]; });
    read (outputDbValue, s.outputDb, asIs);
    read (monoLowValue, s.monoLow, asIs);
    read (deltaValue, s.delta, [] (float v) { return v > 0.5f; });
    read (mixValue, s.mix, [] (float v) { return v * 0.01f; });
    read (guardValue, s.guard, [] (float v) { return v > 0.5f; });
    s.bypass = static_cast<const juce::AudioProcessorParameter*> (bypassParam)->getValue() >= 0.5f;
}

void MarvokinProcessor::prepareToPlay (double newSampleRate, int)
{
    readParameters (incomingParams);
    chain.prepare (newSampleRate, incomingParams);
    // The loudness meters follow the chain's rate, the one it kept if this one is unusable.
    inLoudness.prepare (chain.getSampleRate());
    outLoudness.prepare (chain.getSampleRate());
    setLatencySamples (marvokin::kLatencySamples);
}

void MarvokinProcessor::releaseResources()
{
}

void MarvokinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    marvokin::raisePeak (inPeak, buffer.getMagnitude (0, numSamples));

    readParameters (incomingParams);
    chain.setParameters (incomingParams);

    // Channels 0 and 1 (or 0 alone) are processed and measured; further channels pass untouched.
    // Piece by piece, the input is kept before the chain overwrites it, so that both loudness
    // meters then run together over input and output.
    const int numChannels = std::min (buffer.getNumChannels(), 2);
    float* const* channels = buffer.getArrayOfWritePointers();
    marvokin::ChainLevels levels;
    for (int start = 0; start < numSamples; start += kPieceSamples)
    {
        const int n = std::min (kPieceSamples, numSamples - start);
        float* piece[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            piece[c] = channels[c] + start;
            std::copy (piece[c], piece[c] + n, pieceInput[c]);
        }

        const auto pieceLevels = chain.process (piece, numChannels, n);
        levels.wetPeak = std::max (levels.wetPeak, pieceLevels.wetPeak);
        levels.drivenPeak = std::max (levels.drivenPeak, pieceLevels.drivenPeak);

        if (numChannels > 0)
            marvokin::LoudnessMeter::processPair (inLoudness, pieceInput[0],
                                                  piece[1] != nullptr ? pieceInput[1] : nullptr, outLoudness, piece[0],
                                                  piece[1], n);
    }

    grDb.store (chain.gainReductionDb (levels), std::memory_order_relaxed);
    marvokin::raisePeak (outPeak, buffer.getMagnitude (0, numSamples));
}

//==============================================================================
// The framework's plug-in wrappers create the processor through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarvokinProcessor();
}
