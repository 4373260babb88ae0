#include "PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "dsp/Constants.h"
#include "dsp/PeakMeter.h"

namespace
{
// How often the message thread compares the reported latency with the "true_peak" switch.
constexpr int kLatencyWatchMs = 50;
} // namespace

//==============================================================================
MarvokinProcessor::MarvokinProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    apvts (*this, nullptr, "PARAMETERS", createLayout()),
    params (apvts)
{
    using namespace marvokin;
    bypassParam = dynamic_cast<ToggleParameter*> (&params[Param::bypass]);
    jassert (bypassParam != nullptr);

    // Some hosts read the latency before they activate the plug-in.
    setLatencySamples (kLatencySamples);
    latencyWatch.startTimer (kLatencyWatchMs);
}

MarvokinProcessor::~MarvokinProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout MarvokinProcessor::createLayout()
{
    return marvokin::ParameterSet::createLayout();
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
    params.read (s);
}

void MarvokinProcessor::prepareToPlay (double newSampleRate, int)
{
    readParameters (incomingParams);
    chain.prepare (newSampleRate, incomingParams);
    // The loudness meters follow the chain's rate, the one it kept if this one is unusable.
    inLoudness.prepare (chain.getSampleRate());
    outLoudness.prepare (chain.getSampleRate());
    inTruePeakMeter.prepare (chain.getSampleRate());
    outTruePeakMeter.prepare (chain.getSampleRate());
    setLatencySamples (chain.latencySamples());
}

void MarvokinProcessor::reportLatency()
{
    marvokin::ParamSnapshot now;
    readParameters (now);
    setLatencySamples (marvokin::ClipChain::latencySamples (now.truePeak));
}

void MarvokinProcessor::releaseResources()
{
}

void MarvokinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    readParameters (incomingParams);
    chain.setParameters (incomingParams);

    // Channels 0 and 1 (or 0 alone) are processed and measured (their sample peaks too, in the
    // true-peak meters' pass); further channels pass untouched, and count in both sample peaks.
    const int numChannels = std::min (buffer.getNumChannels(), 2);
    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
    {
        const float magnitude = buffer.getMagnitude (c, 0, numSamples);
        marvokin::raisePeak (inPeak, magnitude);
        marvokin::raisePeak (outPeak, magnitude);
    }
    marvokin::ChainLevels levels;
    for (int start = 0; start < numSamples; start += kPieceSamples)
        levels.include (processPiece (buffer.getArrayOfWritePointers(), numChannels, start,
                                      std::min (kPieceSamples, numSamples - start)));

    grDb.store (chain.gainReductionDb (levels), std::memory_order_relaxed);
}

marvokin::ChainLevels MarvokinProcessor::processPiece (float* const* channels, int numChannels, int start,
                                                       int n) noexcept
{
    // The chain writes beside its input, so that both loudness meters then read input and output
    // together; the output then takes the input's place.
    const float* in[2] {};
    float* out[2] {};
    for (int c = 0; c < numChannels; ++c)
    {
        in[c] = channels[c] + start;
        out[c] = pieceOutput[c];
    }

    const auto levels = chain.process (in, out, numChannels, n);
    if (numChannels > 0)
    {
        marvokin::LoudnessMeter::processPair (inLoudness, in[0], in[1], outLoudness, out[0], out[1], n);
        const auto inPeaks = inTruePeakMeter.process (in[0], in[1], n);
        const auto outPeaks = outTruePeakMeter.process (out[0], out[1], n);
        marvokin::raisePeak (inPeak, inPeaks.samplePeak);
        marvokin::raisePeak (outPeak, outPeaks.samplePeak);
        marvokin::raisePeak (inTruePeak, inPeaks.truePeak);
        marvokin::raisePeak (outTruePeak, outPeaks.truePeak);
    }

    for (int c = 0; c < numChannels; ++c)
        std::copy (out[c], out[c] + n, channels[c] + start);
    return levels;
}

//==============================================================================
// The framework's plug-in wrappers create the processor through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarvokinProcessor();
}
