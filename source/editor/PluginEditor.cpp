#include "PluginEditor.h"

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

constexpr int meterIntervalMs = 33; // about 30 "levels" events a second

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
    juce::DynamicObject::Ptr levels = new juce::DynamicObject();
    levels->setProperty ("in", (double) audioProcessor.inPeak.exchange (0.0f));
    levels->setProperty ("out", (double) audioProcessor.outPeak.exchange (0.0f));
    levels->setProperty ("gr", (double) audioProcessor.grDb.load());
    levels->setProperty ("inTp", (double) audioProcessor.inTruePeak.exchange (0.0f));
    levels->setProperty ("outTp", (double) audioProcessor.outTruePeak.exchange (0.0f));
    levels->setProperty ("inLufsM", (double) audioProcessor.inLoudness.momentaryLufs());
    levels->setProperty ("inLufsS", (double) audioProcessor.inLoudness.shortTermLufs());
    levels->setProperty ("outLufsM", (double) audioProcessor.outLoudness.momentaryLufs());
    levels->setProperty ("outLufsS", (double) audioProcessor.outLoudness.shortTermLufs());
    page->webView().emitEventIfBrowserIsVisible (levelsEventId, juce::var (levels.get()));
}
