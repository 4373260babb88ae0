#include "EditorShot.h"

#include "ScreenGrab.h"

#include <iostream>
#include <set>

namespace marvokin::screenshot
{

namespace
{

constexpr int pollPeriodMs = 100;
constexpr double timeoutMs = 60000.0;

/** A window that shows nothing but one colour has no page in it. */
constexpr int fewestColoursOfAPage = 8;

juce::WebBrowserComponent* findWebView (juce::Component& root)
{
    for (auto* child : root.getChildren())
        if (auto* view = dynamic_cast<juce::WebBrowserComponent*> (child))
            return view;
    return nullptr;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

} // namespace

EditorShot::EditorShot (MarvokinProcessor& processor, ShotOptions o, std::function<void (const juce::String&)> done) :
    options (std::move (o)),
    onDone (std::move (done))
{
    // The editor takes its size from the width stored in the plug-in's state, as after a reload.
    processor.updateSession ([width = options.width] (marvokin::SessionState& session)
                             { session.editorWidth = width; });
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr || (webView = findWebView (*editor)) == nullptr)
    {
        juce::MessageManager::callAsync ([this] { finish ("the processor gave no editor with a web view"); });
        return;
    }

    // A plain top-level window; Xvfb has no window manager, so it has no frame either.
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    phaseStartMs = nowMs();
    deadlineMs = phaseStartMs + timeoutMs;
    startTimer (pollPeriodMs);
}

EditorShot::~EditorShot()
{
    stopTimer();
    editor.reset();
}

void EditorShot::evaluate (const juce::String& script, std::function<void (const juce::var&)> then)
{
    evaluating = true;
    // The web view outlives any answer: it is destroyed only with this object, after the timer.
    webView->evaluateJavascript (script,
                                 [this, then] (juce::WebBrowserComponent::EvaluationResult r)
                                 {
                                     evaluating = false;
                                     if (phase == Phase::finished)
                                         return;
                                     then (r.getResult() != nullptr ? *r.getResult() : juce::var());
                                 });
}

void EditorShot::timerCallback()
{
    if (phase == Phase::finished)
        return;
    if (nowMs() > deadlineMs)
        return finish ("the page did not become ready within " + juce::String (timeoutMs / 1000.0) + " s");
    if (evaluating)
        return;

    switch (phase)
    {
        case Phase::waitingForPage:
        {
            // Loaded from the plug-in's archive (not the blank page before it), the panel
            // rendered at the window's size, and every font that the page asked for is in.
            const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
            evaluate ("location.href.startsWith(" + root.quoted ('\'') + ") && document.readyState === 'complete'"
                          + " && document.getElementById('plugin') !== null && document.fonts.status === 'loaded'"
                          + " && window.innerWidth === " + juce::String (editor->getWidth()),
                      [this] (const juce::var& ready)
                      {
                          if ((bool) ready)
                          {
                              phase = Phase::steppingPresets;
                              phaseStartMs = nowMs();
                          }
                      });
            break;
        }

        case Phase::steppingPresets:
            if (stepsDone < options.presetSteps)
            {
                // One click per tick: each step starts from the preset that the last one showed.
                ++stepsDone;
                evaluate ("document.getElementById('next').click(), true", [] (const juce::var&) {});
            }
            else
            {
                // What the picture shows, for the log: the preset and the fonts the page loaded.
                evaluate ("'preset ' + document.getElementById('preset-name').textContent + ', fonts '"
                          " + [...document.fonts].filter(f => f.status === 'loaded').map(f => f.family + ' ' + "
                          "f.weight).join(', ')",
                          [this] (const juce::var& shown)
                          {
                              std::cout << shown.toString() << std::endl;
                              phase = Phase::settling;
                              phaseStartMs = nowMs();
                          });
            }
            break;

        case Phase::settling:
            if (nowMs() - phaseStartMs >= options.settleMs)
                finish (writePicture());
            break;

        case Phase::finished: break;
    }
}

juce::String EditorShot::writePicture()
{
    const auto area = editor->getScreenBounds();
    const auto pixels = grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (pixels.argb.empty())
        return "could not read the screen";

    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
    {
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                bitmap.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));
    }

    std::set<std::uint32_t> colours (pixels.argb.begin(), pixels.argb.end());
    if ((int) colours.size() < fewestColoursOfAPage)
        return "the editor's window shows no page";

    options.output.getParentDirectory().createDirectory();
    options.output.deleteFile();
    juce::FileOutputStream stream (options.output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return "could not write " + options.output.getFullPathName();
    std::cout << "wrote " << options.output.getFullPathName() << " (" << pixels.width << "x" << pixels.height << ")"
              << std::endl;
    return {};
}

void EditorShot::finish (const juce::String& error)
{
    if (phase == Phase::finished)
        return;
    phase = Phase::finished;
    stopTimer();
    onDone (error);
}

} // namespace marvokin::screenshot
