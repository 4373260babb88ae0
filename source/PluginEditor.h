#pragma once

#include "PluginProcessor.h"

/** The plug-in's editor: a web view showing the page. */
class MarvokinEditor final : public juce::AudioProcessorEditor
{
public:
    explicit MarvokinEditor (MarvokinProcessor&);
    ~MarvokinEditor() override;

private:
    MarvokinProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarvokinEditor)
};
