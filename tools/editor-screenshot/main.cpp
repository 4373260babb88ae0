// marvokin-editor-screenshot: the plug-in's own editor, in its real web view on an X display,
// with audio running through the processor, written to a PNG.
//
//   marvokin-editor-screenshot [--width N] [--preset-steps N] [--settle-ms N] OUTPUT.png
//
// Needs an X display (scripts/screenshots runs it under Xvfb).
#include "AudioFeed.h"
#include "EditorShot.h"

#include <iostream>

namespace
{

using marvokin::screenshot::AudioFeed;
using marvokin::screenshot::EditorShot;
using marvokin::screenshot::ShotOptions;

constexpr auto usage = "usage: marvokin-editor-screenshot [--width N] [--preset-steps N] [--settle-ms N] OUTPUT.png";

/** Reads the command line; gives no output file when it is not understood. */
ShotOptions parseArguments (const juce::StringArray& args)
{
    ShotOptions options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size() && args[i + 1].containsOnly ("0123456789");
        if (arg == "--width" && hasValue)
            options.width = args[++i].getIntValue();
        else if (arg == "--preset-steps" && hasValue)
            options.presetSteps = args[++i].getIntValue();
        else if (arg == "--settle-ms" && hasValue)
            options.settleMs = args[++i].getIntValue();
        else if (! arg.startsWith ("-") && options.output == juce::File())
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return {};
    }
    return options;
}

class ScreenshotApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "marvokin-editor-screenshot"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto options = parseArguments (getCommandLineParameterArray());
        if (options.output == juce::File())
            return fail (usage);
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return fail ("no X display: set DISPLAY (scripts/screenshots starts Xvfb)");

        processor = std::make_unique<MarvokinProcessor>();
        feed = std::make_unique<AudioFeed> (*processor);
        shot = std::make_unique<EditorShot> (*processor, options,
                                             [this] (const juce::String& error)
                                             {
                                                 if (error.isNotEmpty())
                                                     return fail (error);
                                                 quit();
                                             });
    }

    void shutdown() override
    {
        // The editor goes before the processor that it refers to.
        shot.reset();
        feed.reset();
        processor.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    void fail (const juce::String& message)
    {
        std::cerr << "marvokin-editor-screenshot: " << message << std::endl;
        setApplicationReturnValue (1);
        quit();
    }

    std::unique_ptr<MarvokinProcessor> processor;
    std::unique_ptr<AudioFeed> feed;
    std::unique_ptr<EditorShot> shot;
};

} // namespace

// What START_JUCE_APPLICATION would write, which the plug-in's shared code does not allow. JUCE's
// own main also serves the web view's child process, which it starts by running this program
// again with a flag of its own.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new ScreenshotApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
