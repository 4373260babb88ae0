#include "PluginEditor.h"

#include <iterator>
#include <tuple>

namespace
{

const juce::Identifier levelsEventId { "levels" };

// The page's design size; the window keeps its ratio between 0.75 and 3 times it.
constexpr int designWidth = 620;
constexpr int designHeight = 380;
constexpr int minWidth = designWidth * 3 / 4;
constexpr int minHeight = designHeight * 3 / 4;
constexpr int maxWidth = designWidth * 3;
constexpr int maxHeight = designHeight * 3;
static_assert (minWidth == 465 && minHeight == 285 && maxWidth == 1860 && maxHeight == 1140);

constexpr int meterIntervalMs = 33; // at most about 30 "levels" events a second

// The fields of a "levels" event, in the order of MarvokinEditor::LevelValues.
const char* const levelNames[] { "in", "out", "gr", "inTp", "outTp", "inLufsM", "inLufsS", "outLufsM", "outLufsS" };
static_assert (std::size (levelNames) == std::tuple_size_v<MarvokinEditor::LevelValues>);

/** Height for a width at the fixed ratio, rounded to the nearest pixel (31 is odd, so no ties). */
constexpr int heightForWidth (int width) noexcept
{
    return (width * designHeight + designWidth / 2) / designWidth;
}
static_assert (heightForWidth (465) == 285 && heightForWidth (466) == 286 && heightForWidth (700) == 429
               && heightForWidth (1000) == 613 && heightForWidth (1860) == 1140);

} // namespace

//==============================================================================
MarvokinEditor::MarvokinEditor (MarvokinProcessor& p) :
    AudioProcessorEditor (p),
    audioProcessor (p),
    page (marvokin::PageView::open (p)),
    attachments (page->relays.attach (p.apvts, pageIsCurrent()))
{
    addAndMakeVisible (page->webView());

    // The host resizes the window; there is no corner resizer of our own.
    setResizable (true, false);
    if (auto* bounds = getConstrainer())
    {
        bounds->setFixedAspectRatio ((double) designWidth / (double) designHeight);
        bounds->setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    }

    // The session keeps the width (the height follows); a width restored from a project arrives as
    // text: its leading integer counts, anything else is 0.
    const int storedWidth = audioProcessor.session().editorWidth.value_or (designWidth);
    const int width = juce::jlimit (minWidth, maxWidth, storedWidth);
    setSize (width, heightForWidth (width)); // resized() writes the clamped width back

    startTimer (meterIntervalMs);
}

// The members go in reverse order: the attachments, then the page is handed on; then the timer stops.
MarvokinEditor::~MarvokinEditor() = default;

std::function<bool()> MarvokinEditor::pageIsCurrent()
{
    return [this] { return page->speaksForTheEditor(); };
}

void MarvokinEditor::resized()
{
    page->webView().setBounds (getLocalBounds());
    audioProcessor.updateSession ([width = getWidth()] (marvokin::SessionState& session)
                                  { session.editorWidth = width; });
}

void MarvokinEditor::timerCallback()
{
    // The host's changes to the parameters (automation arrives on the audio thread) reach the page here.
    for (auto& attachment : attachments)
        attachment->pickUpHostChange();

    // The peaks are taken (reset to 0) on every tick, shown or not; gr is the last block's value.
    const LevelValues values { (double) audioProcessor.inPeak.exchange (0.0f),
                               (double) audioProcessor.outPeak.exchange (0.0f),
                               (double) audioProcessor.grDb.load(),
                               (double) audioProcessor.inTruePeak.exchange (0.0f),
                               (double) audioProcessor.outTruePeak.exchange (0.0f),
                               (double) audioProcessor.inLoudness.momentaryLufs(),
                               (double) audioProcessor.inLoudness.shortTermLufs(),
                               (double) audioProcessor.outLoudness.momentaryLufs(),
                               (double) audioProcessor.outLoudness.shortTermLufs() };

    // Each event costs the web view's processes a round trip and the page a drawing, so only what
    // differs from the last one goes once the page has started this opening (it holds the last
    // values and lets its displays settle from them; until then every tick goes, in case one came
    // before its script listened), and only while the editor is on screen.
    if (! isShowing() || (levelsSent && values == lastLevels))
        return;

    juce::DynamicObject::Ptr levels = new juce::DynamicObject();
    for (size_t i = 0; i < values.size(); ++i)
        levels->setProperty (levelNames[i], values[i]);
    page->webView().emitEventIfBrowserIsVisible (levelsEventId, juce::var (levels.get()));
    lastLevels = values;
    levelsSent = page->speaksForTheEditor();
}
