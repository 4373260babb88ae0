#include "PageView.h"

#include "AsciiJson.h"
#include "PageFiles.h"
#include "PresetFunctions.h"
#include "platform/LinuxWebView.h"
#include "platform/WebViewMissing.h"

#include <utility>

namespace marvokin
{
namespace
{

// The page finds its start-up data as window.__JUCE__.initialisationData.startup[0] when it
// loads, and as this event's payload when a kept page is taken over.
constexpr const char* startupDataName = "startup";
const juce::Identifier reopenEventId { "reopen" };

// Tells the page that its editor is closing: it takes its panel down, so that nothing keeps
// drawing in the hidden web view.
const juce::Identifier closeEventId { "close" };

// The page's answer to each opening it starts (the first, and each "reopen"): { opening: n }.
const juce::Identifier openedEventId { "opened" };

/** The web view's options: the platform's default web view, the bridge, the page's files (its
    script carried along with the start-up scripts), and each relay's channel and name. */
juce::WebBrowserComponent::Options webViewOptions (const ParameterRelays& relays)
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withBackend (juce::WebBrowserComponent::Options::Backend::defaultBackend)
                       .withNativeIntegrationEnabled()
                       .withResourceProvider (&pageFiles::lookup);
    if (pageFiles::carriedScript().isNotEmpty())
        options = options.withUserScript (pageFiles::carriedScript());
    return relays.addTo (options);
}

/** Adds the page's access to the output link ("output follows drive", a setting of the page's that
    the session keeps): "getOutputLink" gives it (off when the session has none, or while no
    processor is bound) and "setOutputLink" stores its argument. */
juce::WebBrowserComponent::Options withOutputLink (juce::WebBrowserComponent::Options options,
                                                   std::function<MarvokinProcessor*()> processor)
{
    using Args = const juce::Array<juce::var>&;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    return options
        .withNativeFunction ("getOutputLink",
                             [processor] (Args, Completion complete)
                             {
                                 auto* p = processor();
                                 complete (p != nullptr && p->session().outputLink.value_or (false));
                             })
        .withNativeFunction ("setOutputLink",
                             [processor] (Args args, Completion complete)
                             {
                                 if (auto* p = processor())
                                     p->updateSession ([on = args.size() > 0 && (bool) args[0]] (SessionState& s)
                                                       { s.outputLink = on; });
                                 complete ({});
                             });
}

/** Where a closed editor's page waits for the next editor, one per process. Unused for
    `keepingTime`, it goes (its web view's processes hold a couple of hundred megabytes);
    otherwise it goes with the last instance of the plug-in, while JUCE and its message thread
    are still there. Message thread. */
class KeptPage final : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    ~KeptPage() override { clearSingletonInstance(); }

    /** Keeps `page`; when a page is kept already, `page` goes instead: one is enough. */
    void keep (std::unique_ptr<PageView> page)
    {
        if (kept != nullptr)
            return;
        kept = std::move (page);
        startTimer ((int) keepingTime.count());
    }

    /** The kept page, or null; it is no longer kept. */
    std::unique_ptr<PageView> take()
    {
        stopTimer();
        return std::move (kept);
    }

    static inline std::chrono::milliseconds keepingTime = PageView::defaultKeepingTime;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (KeptPage)

private:
    void timerCallback() override
    {
        stopTimer();
        kept.reset();
    }

    std::unique_ptr<PageView> kept;
};

} // namespace

//==============================================================================
PageView::PageView (MarvokinProcessor& p) :
    opener (&p),
    view (withPresetFunctions (withOutputLink (webViewOptions (relays), [this] { return processor; }),
                               [this] { return processor; })
              .withInitialisationData (startupDataName, startupData (p, opening))
              .withEventListener (openedEventId,
                                  [this] (const juce::var& payload)
                                  {
                                      if (const auto& n = payload["opening"]; n.isInt() || n.isInt64())
                                          pageOpened ((int) n);
                                  }))
{
    platform::keepWebViewSafe (view);
    platform::explainIfWebViewMissing (view);
    view.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

PageView::~PageView() = default;

PageView::Handle PageView::open (MarvokinProcessor& processor)
{
    std::unique_ptr<PageView> page;
    if (auto* kept = KeptPage::getInstanceWithoutCreating())
        page = kept->take();

    platform::releaseWindowsOfEndedWebViews();
    if (page != nullptr && ! platform::webViewIsRunning (page->view))
        page.reset(); // its web view died while it was kept
    if (page == nullptr)
        return Handle (new PageView (processor));

    ++page->opening;
    page->opener = &processor;
    page->sendToPage (reopenEventId, startupData (processor, page->opening));
    page->view.setVisible (true);
    return Handle (page.release());
}

void PageView::Closer::operator() (PageView* closed) const
{
    std::unique_ptr<PageView> page (closed);
    page->opener = page->processor = nullptr;
    page->sendToPage (closeEventId, juce::var (new juce::DynamicObject()));
    page->view.setVisible (false);
    // Out of the editor's window before that goes, so that the web view's own window survives.
    if (auto* parent = page->view.getParentComponent())
        parent->removeChildComponent (&page->view);

    if (page->pageHasStarted && platform::webViewIsRunning (page->view))
        KeptPage::getInstance()->keep (std::move (page));
}

void PageView::keepClosedPagesFor (std::chrono::milliseconds time)
{
    KeptPage::keepingTime = time;
}

void PageView::pageOpened (int started)
{
    pageHasStarted = true;
    if (started == opening && opener != nullptr)
        processor = opener;
}

void PageView::sendToPage (const juce::Identifier& eventId, const juce::var& payload)
{
    // As JUCE's WebBrowserComponent::emitEventIfBrowserIsVisible does it, but whether shown or not.
    // The callback that does nothing is needed: JUCE 8.0.6's Linux web view answers every script,
    // and gives each answer to the oldest callback waiting, so a script sent without one would
    // hand its answer to the next script's caller.
    const auto escaped = juce::JSON::toString (payload, true).replace ("\\", "\\\\").replace ("'", "\\'");
    view.evaluateJavascript ("window.__JUCE__.backend.emitByBackend(" + eventId.toString().quoted() + ", "
                                 + escaped.quoted ('\'') + ");",
                             [] (juce::WebBrowserComponent::EvaluationResult) {});
}

//==============================================================================
juce::String PageView::startupData (MarvokinProcessor& processor, int opening)
{
    // Every parameter as its relay reports it (an on/off one as 0 or 1), so that the first frame
    // shows the controls where they are before the relays have answered.
    juce::DynamicObject::Ptr parameters = new juce::DynamicObject();
    for (const auto* id : paramIds::all)
        if (auto* p = processor.apvts.getParameter (id))
            parameters->setProperty (id, (double) p->convertFrom0to1 (p->getValue()));

    juce::DynamicObject::Ptr data = new juce::DynamicObject();
    data->setProperty ("outputLink", processor.session().outputLink.value_or (false));
    data->setProperty ("presets", presetsAtOpening (processor));
    data->setProperty ("parameters", juce::var (parameters.get()));
    data->setProperty ("opening", opening);

    // In plain ASCII: beyond it, the web view's start-up message would be cut short and the web
    // view would never start (see AsciiJson.h).
    return asciiJson (juce::var (data.get()));
}

} // namespace marvokin
