#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace marvokin::testhost
{

/** The VST3 bundle that this build made, or the one that MARVOKIN_VST3_BUNDLE in the environment names. */
juce::File builtBundle();

/** Makes the process behave like a host: ignores SIGPIPE (a web view's helper process may die
    first) and installs an X error handler, so window code under a bare X server cannot end it. */
void prepareHostProcess();

/** The bundle's plug-in description as JUCE's VST3 scanner reads it. */
std::unique_ptr<juce::PluginDescription> describePlugin (const juce::File& bundle);

/** Loads the bundle through JUCE's VST3 hosting and prepares it. Fails the calling test (and
    returns null) when it cannot be loaded. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle = builtBundle(),
                                                       double sampleRate = 48000.0, int maximumBlockSize = 512);

/** The hosted parameter with this display name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);

/** Runs `audio` through the processor in place, in blocks whose sizes repeat `blockSizes`. */
void render (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes);

} // namespace marvokin::testhost
