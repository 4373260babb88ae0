#include "PageView.h"

#include "BinaryData.h"
#include "PageScript.h"
#include "PresetFunctions.h"
#include "platform/LinuxWebView.h"

#include <array>
#include <chrono>
#include <utility>

namespace marvokin
{
namespace
{

// Root property of the state tree that keeps "output follows drive", an editor setting of the
// page's; the page reads and writes it through the two native functions below.
const juce::Identifier outputLinkId { "outputLink" };

// The page finds its start-up data as window.__JUCE__.initialisationData.startup[0] when it
// loads, and as this event's payload when a kept page is taken over.
constexpr const char* startupDataName = "startup";
const juce::Identifier reopenEventId { "reopen" };

// Tells the page that its editor is closing: it takes its panel down, so that nothing keeps
// drawing in the hidden web view.
const juce::Identifier closeEventId { "close" };

// By extension, compared exactly: a capitalised extension is served as plain bytes.
constexpr std::array<std::pair<const char*, const char*>, 7> mimeTypes { {
    { "html", "text/html" },
    { "js", "text/javascript" },
    { "css", "text/css" },
    { "svg", "image/svg+xml" },
    { "json", "application/json" },
    { "png", "image/png" },
    { "woff2", "font/woff2" },
} };

juce::String mimeTypeFor (const juce::String& entryName)
{
    // A name without "." is its own extension.
    const auto extension = entryName.fromLastOccurrenceOf (".", false, false);
    for (const auto& [ext, type] : mimeTypes)
        if (extension == ext)
            return type;
    return "application/octet-stream";
}

/** The compiled-in page archive, one reader for the whole process: its directory is read once. */
juce::ZipFile& pageArchive()
{
    static juce::MemoryInputStream archiveStream (BinaryData::webui_zip, (size_t) BinaryData::webui_zipSize, false);
    static juce::ZipFile archive (archiveStream);
    return archive;
}

/** The page's entry script's path, and the start-up script that carries its text (see
    PageScript.h); both empty when the archive has no entry script. Read once. */
const juce::String& entryScriptPath()
{
    static const auto path = pageScript::entryPath (pageArchive());
    return path;
}

const juce::String& entryScriptCarrier()
{
    static const auto carrier = pageScript::carrier (pageArchive());
    return carrier;
}

/** The web view's options: the platform's default web view, the bridge, the page's files (its
    script carried along with the start-up scripts), and each relay's channel and name, in the
    order given. */
template <typename... Relays>
juce::WebBrowserComponent::Options webViewOptions (Relays&... relays)
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withBackend (juce::WebBrowserComponent::Options::Backend::defaultBackend)
                       .withNativeIntegrationEnabled()
                       .withResourceProvider (&PageView::lookupResource);
    if (entryScriptCarrier().isNotEmpty())
        options = options.withUserScript (entryScriptCarrier());
    ((options = options.withOptionsFrom (relays)), ...);
    return options;
}

/** Adds the page's access to the stored output link: "getOutputLink" gives it (off when the state
    has none, or while no processor is bound) and "setOutputLink" stores its argument. */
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
                                 complete (p != nullptr && (bool) p->getStateProperty (outputLinkId, false));
                             })
        .withNativeFunction ("setOutputLink",
                             [processor] (Args args, Completion complete)
                             {
                                 if (auto* p = processor())
                                     p->setStateProperty (outputLinkId, args.size() > 0 && (bool) args[0]);
                                 complete ({});
                             });
}

/** Where the kept page waits between editors. Unused for `keepingTime`, it goes (its web view's
    processes hold a couple of hundred megabytes); otherwise it goes with the last instance of the
    plug-in, while JUCE and its message thread are still there. */
class KeptPage final : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    ~KeptPage() override { clearSingletonInstance(); }

    /** Keeps `page` unless one is kept already. */
    void keep (std::unique_ptr<PageView> page)
    {
        if (kept != nullptr)
            return;
        kept = std::move (page);
        startTimer ((int) keepingTime.count());
    }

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
    processor (&p),
    view (withPresetFunctions (withOutputLink (webViewOptions (relays.drive, relays.threshold, relays.curve,
                                                               relays.oversampling, relays.output, relays.monoLow,
                                                               relays.mix, relays.delta, relays.bypass, relays.guard),
                                               [this] { return processor; }),
                               [this] { return processor; })
              .withInitialisationData (startupDataName, startupData (p)))
{
    platform::keepWebViewSafe (view);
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

    page->processor = &processor;
    // Shown before the event: the web view drops events while it is hidden.
    page->view.setVisible (true);
    page->view.emitEventIfBrowserIsVisible (reopenEventId, startupData (processor));
    return Handle (page.release());
}

void PageView::Closer::operator() (PageView* closed) const
{
    std::unique_ptr<PageView> page (closed);
    page->processor = nullptr;
    page->view.emitEventIfBrowserIsVisible (closeEventId, juce::var (new juce::DynamicObject()));
    page->view.setVisible (false);
    // Out of the editor's window before that goes, so that the web view's own window survives.
    if (auto* parent = page->view.getParentComponent())
        parent->removeChildComponent (&page->view);

    if (! platform::webViewIsRunning (page->view))
        return;
    KeptPage::getInstance()->keep (std::move (page));
}

void PageView::keepClosedPagesFor (std::chrono::milliseconds time)
{
    KeptPage::keepingTime = time;
}

//==============================================================================
juce::String PageView::startupData (MarvokinProcessor& processor)
{
    // Every parameter as its relay reports it (an on/off one as 0 or 1), so that the first frame
    // shows the controls where they are before the relays have answered.
    juce::DynamicObject::Ptr parameters = new juce::DynamicObject();
    for (const auto* id : paramIds::all)
        if (auto* p = processor.apvts.getParameter (id))
            parameters->setProperty (id, (double) p->convertFrom0to1 (p->getValue()));

    juce::DynamicObject::Ptr data = new juce::DynamicObject();
    data->setProperty ("outputLink", (bool) processor.getStateProperty (outputLinkId, false));
    data->setProperty ("presets", presetsAtOpening (processor));
    data->setProperty ("parameters", juce::var (parameters.get()));

    // Plain ASCII (anything else escaped): JUCE 8.0.6 sends the web view's start-up message and
    // its events to the child process with a length counted in characters, not bytes, so a preset
    // name beyond ASCII would cut the message short and the web view would never start.
    return juce::JSON::toString (juce::var (data.get()),
                                 juce::JSON::FormatOptions {}
                                     .withEncoding (juce::JSON::Encoding::ascii)
                                     .withSpacing (juce::JSON::Spacing::none));
}

std::optional<juce::WebBrowserComponent::Resource> PageView::lookupResource (const juce::String& path)
{
    // The entry script came with the web view's start-up scripts: its path runs that text.
    if (path == entryScriptPath() && entryScriptCarrier().isNotEmpty())
        return pageScript::standIn();
    return resourceFromArchive (pageArchive(), path);
}

std::optional<juce::WebBrowserComponent::Resource> PageView::resourceFromArchive (juce::ZipFile& archive,
                                                                                  const juce::String& path)
{
    const auto entryName = path == "/" ? juce::String ("index.html") : path.fromFirstOccurrenceOf ("/", false, false);

    const auto index = archive.getIndexOfFileName (entryName, false);
    const auto* entry = archive.getEntry (index);
    if (entry == nullptr)
        return std::nullopt;

    const std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));
    if (stream == nullptr)
        return std::nullopt;

    // Every file is inflated afresh into a buffer of exactly its size; one that cannot be read
    // whole (a damaged archive) is not served at all rather than served with a zero-filled tail.
    std::vector<std::byte> data ((size_t) entry->uncompressedSize);
    if (! data.empty() && stream->read (data.data(), data.size()) != (ssize_t) data.size())
        return std::nullopt;

    return juce::WebBrowserComponent::Resource { std::move (data), mimeTypeFor (entryName) };
}

} // namespace marvokin
