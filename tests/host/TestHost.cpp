#include "TestHost.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>

namespace marvokin::testhost
{

juce::File builtBundle()
{
    // A bundle installed elsewhere (the Debian package's, unpacked) stands in for the build's.
    if (const char* installed = std::getenv ("MARVOKIN_VST3_BUNDLE"); installed != nullptr && *installed != '\0')
        return juce::File (installed);
    return juce::File (MARVOKIN_VST3_BUNDLE);
}

void prepareHostProcess()
{
    std::signal (SIGPIPE, SIG_IGN);

    // A bare X server without a window manager answers some of JUCE's window requests with
    // errors that would otherwise end the process. libX11 is loaded lazily by JUCE, so look it up.
    using Handler = int (*) (void*, void*);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

std::unique_ptr<juce::PluginDescription> describePlugin (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        return nullptr;
    return std::unique_ptr<juce::PluginDescription> (found.removeAndReturn (0));
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int maximumBlockSize)
{
    auto description = describePlugin (bundle);
    if (description == nullptr)
    {
        ADD_FAILURE() << "no VST3 plug-in found in " << bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, maximumBlockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << "cannot load " << bundle.getFullPathName() << ": " << error;
        return nullptr;
    }

    instance->setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;
    return nullptr;
}

void render (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes)
{
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < audio.getNumSamples();)
    {
        const int n = std::min (blockSizes[next++ % blockSizes.size()], audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        processor.processBlock (block, midi);
        start += n;
    }
}

} // namespace marvokin::testhost
