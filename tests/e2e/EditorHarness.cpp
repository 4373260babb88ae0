#include "EditorHarness.h"
#include "Screen.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <chrono>

namespace marvokin::e2e
{

juce::WebBrowserComponent* findWebView (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* view = dynamic_cast<juce::WebBrowserComponent*> (child))
            return view;
        if (auto* view = findWebView (*child))
            return view;
    }
    return nullptr;
}

ScriptResult evaluate (juce::WebBrowserComponent& webView, const juce::String& script, int timeoutMs)
{
    // Shared with the callback, which may still come after a timeout.
    struct Pending
    {
        bool done = false;
        ScriptResult result;
    };
    auto pending = std::make_shared<Pending>();

    webView.evaluateJavascript (script,
                                [pending] (juce::WebBrowserComponent::EvaluationResult r)
                                {
                                    if (const auto* value = r.getResult())
                                        pending->result.value = *value;
                                    else if (const auto* error = r.getError())
                                        pending->result.error = error->message.isNotEmpty()
                                            ? error->message
                                            : juce::String ("script failed");
                                    pending->done = true;
                                });

    if (! runUntil ([&] { return pending->done; }, timeoutMs))
        return { std::nullopt, "no answer within " + juce::String (timeoutMs) + " ms" };
    return pending->result;
}

double wallClockMs()
{
    using namespace std::chrono;
    return (double) duration_cast<microseconds> (system_clock::now().time_since_epoch()).count() / 1000.0;
}

//==============================================================================
ShownEditor::ShownEditor (MarvokinProcessor& processor, int x, int y)
{
    createdAt = wallClockMs();
    ownedEditor.reset (processor.createEditorIfNeeded());
    constructedAt = wallClockMs();
    if (ownedEditor == nullptr)
        return;

    // A plain top-level window, as a host's editor window would be.
    ownedEditor->setTopLeftPosition (x, y);
    ownedEditor->addToDesktop (0);
    ownedEditor->setVisible (true);
    view = findWebView (*ownedEditor);
}

ShownEditor::~ShownEditor()
{
    ownedEditor.reset();
    // Let the window system settle before the next editor opens.
    runFor (50);
}

bool ShownEditor::waitForPage (int timeoutMs)
{
    if (view == nullptr)
        return false;

    // The web view shows about:blank until it has navigated to the page. The built page marks
    // its first frame with the panel, again each time a new editor takes it over; until the mark
    // of this opening, the panel may be the previous editor's. (Marks from before this editor
    // was asked for are at least the previous editor's closing time older.)
    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
    const juce::String ready = "location.href.startsWith(" + root.quoted ('\'')
        + ") && document.readyState === 'complete'"
        + (archiveHoldsBuiltPage()
               // Buttons are where they are measured only once the page's fonts are in.
               ? " && document.getElementById('plugin') !== null && document.fonts.status === 'loaded'"
                 " && performance.getEntriesByName('marvokin-first-frame').some(m => performance.timeOrigin"
                 " + m.startTime >= "
                   + juce::String (createdAt - 25.0, 1) + ")"
               : "");
    return runUntil (
        [&]
        {
            const auto r = evaluate (*view, ready, 2000);
            return r.value.has_value() && (bool) *r.value;
        },
        timeoutMs);
}

juce::var ShownEditor::run (const juce::String& script)
{
    if (view == nullptr)
    {
        ADD_FAILURE() << "the editor has no web view";
        return {};
    }
    const auto r = evaluate (*view, script);
    if (! r.value.has_value())
    {
        ADD_FAILURE() << "script failed: " << r.error << "\n  " << script;
        return {};
    }
    return *r.value;
}

bool ShownEditor::click (const juce::String& element)
{
    const auto box =
        juce::JSON::parse (run ("JSON.stringify((" + element + ")?.getBoundingClientRect() ?? null)").toString());
    if (! box.isObject())
        return false;

    // At the editor's default size the page is drawn at scale 1: CSS pixels are screen pixels.
    const auto origin = ownedEditor->getScreenPosition();
    const int x = origin.x + juce::roundToInt ((double) box["x"] + (double) box["width"] / 2);
    const int y = origin.y + juce::roundToInt ((double) box["y"] + (double) box["height"] / 2);
    if (! screen::movePointer (x, y))
        return false;
    runFor (50);
    screen::pressButton();
    runFor (30);
    screen::releaseButton();
    return true;
}

bool archiveHoldsBuiltPage()
{
    juce::MemoryInputStream stream (BinaryData::webui_zip, (size_t) BinaryData::webui_zipSize, false);
    juce::ZipFile archive (stream);
    return archive.getIndexOfFileName ("assets/") >= 0;
}

} // namespace marvokin::e2e
