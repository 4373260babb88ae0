#pragma once

#include "ParameterSet.h"
#include "Parameters.h"
#include "dsp/ClipChain.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/ParamSnapshot.h"
#include "dsp/TruePeakMeter.h"
#include "state/SessionState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** The plug-in as the host sees it: a stereo (or mono) clipper with the parameters of
    marvokin::kParams and a latency of marvokin::kLatencySamples, constant at every factor; the
    true-peak ceiling adds its look-ahead while it is on. Everything the audio thread touches is held by
    value at a fixed size, so nothing is allocated after construction. */
class MarvokinProcessor final : public juce::AudioProcessor
{
public:
    MarvokinProcessor();
    ~MarvokinProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** What the session keeps besides the parameters (the editor's width, the output link, the
        preset session), read from the state tree under the same lock as save and restore. */
    marvokin::SessionState session() const;

    /** Reads the session, lets `change` alter it and writes back what it altered, all under the
        lock, so that a host saving on another thread never sees the tree half-written.
        Message thread. */
    void updateSession (const std::function<void (marvokin::SessionState&)>& change);

    /** The parameters of marvokin::kParams, in the order hosts list them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    juce::AudioProcessorValueTreeState apvts;

private:
    // Guards the state tree against a save, a restore and a session update on different threads.
    // Recursive, like the framework's own lock inside the tree.
    juce::CriticalSection stateLock;
    /** Gives every parameter's child in a restored tree the value it will hold (stateLock held). */
    void settleParameterChildren (juce::ValueTree& restored);

    /** Reads the parameters into `snapshot`; a value that is not finite keeps what `snapshot`
        held, so nothing a host sends can put a NaN into the audio path. */
    void readParameters (marvokin::ParamSnapshot& snapshot) const noexcept;

    marvokin::ToggleParameter* bypassParam = nullptr;
    marvokin::ParameterSet params;

    marvokin::ParamSnapshot incomingParams;
    marvokin::ClipChain chain;

    /** Runs samples [start, start + n) of the block through the chain and the meters. */
    marvokin::ChainLevels processPiece (float* const* channels, int numChannels, int start, int n) noexcept;

    // The chain's output for one piece of a block, beside the input the loudness meters read.
    static constexpr int kPieceSamples = 512;
    float pieceOutput[2][kPieceSamples] {};

    /** Tells the host the latency that the "true_peak" switch implies, through the framework's
        latency-change path. Message thread only: the framework's notice to the host may post a
        message or take a lock, so the audio thread never calls it. The audio path switches its
        look-ahead at the block where it sees the switch; this follows within a tick. */
    void reportLatency();
    juce::TimedCallback latencyWatch { [this] { reportLatency(); } };

public:
    // Meter values: written by the audio thread, taken by the editor's timer (lock-free).
    std::atomic<float> inPeak { 0.0f };  // largest |input sample| since the editor last took it
    std::atomic<float> outPeak { 0.0f }; // the same for the output
    std::atomic<float> grDb { 0.0f };    // gain reduction of the last block, -60..0 dB
    // True peaks (ITU-R BS.1770 Annex 2, linear) of the input and the output since the editor last
    // took them; the same hand-over as the sample peaks.
    std::atomic<float> inTruePeak { 0.0f };
    std::atomic<float> outTruePeak { 0.0f };
    // Loudness of the input and the output; their readings can be taken from any thread.
    marvokin::LoudnessMeter inLoudness, outLoudness;

private:
    marvokin::TruePeakMeter inTruePeakMeter, outTruePeakMeter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarvokinProcessor)
};
