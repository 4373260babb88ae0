#pragma once

#include "PluginProcessor.h"

#include <functional>

namespace marvokin::screenshot
{

struct ShotOptions
{
    int width = 620;     // the editor's width; the height follows from its aspect ratio
    int presetSteps = 1; // clicks on the page's "next preset" button before the picture
    int settleMs = 2500; // how long the page animates the incoming audio before the picture
    juce::File output;   // the PNG to write
};

/** Opens the processor's editor in its own window at the top left of the X screen, waits until
    the page has loaded with its fonts, steps through the page's presets with its own button,
    lets the displays run, then writes the window's pixels (as the X server shows them, web view
    included) to a PNG and closes the editor. Message thread only. */
class EditorShot final : private juce::Timer
{
public:
    /** `onDone` gets an empty text on success, or what went wrong. */
    EditorShot (MarvokinProcessor& processor, ShotOptions options, std::function<void (const juce::String&)> onDone);
    ~EditorShot() override;

private:
    enum class Phase
    {
        waitingForPage,
        steppingPresets,
        settling,
        finished
    };

    void timerCallback() override;
    void evaluate (const juce::String& script, std::function<void (const juce::var&)> then);
    void finish (const juce::String& error);
    juce::String writePicture();

    ShotOptions options;
    std::function<void (const juce::String&)> onDone;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::WebBrowserComponent* webView = nullptr;

    Phase phase = Phase::waitingForPage;
    bool evaluating = false;
    int stepsDone = 0;
    double phaseStartMs = 0.0;
    double deadlineMs = 0.0;
};

} // namespace marvokin::screenshot
