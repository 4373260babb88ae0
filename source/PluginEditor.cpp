#include "PluginEditor.h"

#include "BinaryData.h"
#include "PageScript.h"
#include "ParameterIds.h"
#include "PresetFunctions.h"
#include "platform/LinuxWebView.h"

#include <array>
#include <utility>

namespace
{

// Root property of the state tree that keeps the editor's width in pixels (the height follows).
const juce::Identifier editorWidthId { "editorWidth" };

// Root property of the state tree that keeps "output follows drive", an editor setting of the
// page's; the page reads and writes it through the two native functions below.
const juce::Identifier outputLinkId { "outputLink" };

const juce::Identifier levelsEventId { "levels" };

// The page finds its start-up data as window.__JUCE__.initialisationData.startup[0].
constexpr const char* startupDataName = "startup";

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
    static const auto path = marvokin::pageScript::entryPath (pageArchive());
    return path;
}

const juce::String& entryScriptCarrier()
{
    static const auto carrier = marvokin::pageScript::carrier (pageArchive());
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
                       .withResourceProvider (&MarvokinEditor::lookupResource);
    if (entryScriptCarrier().isNotEmpty())
        options = options.withUserScript (entryScriptCarrier());
    ((options = options.withOptionsFrom (relays)), ...);
    return options;
}

/** Adds the page's access to the stored output link: "getOutputLink" gives it (off when the state
    has none) and "setOutputLink" stores its argument. Both run on the message thread. */
juce::WebBrowserComponent::Options withOutputLink (juce::WebBrowserComponent::Options options,
                                                   MarvokinProcessor& processor)
{
    using Args = const juce::Array<juce::var>&;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    return options
        .withNativeFunction ("getOutputLink",
                             [&processor] (Args, Completion complete)
                             { complete ((bool) processor.getStateProperty (outputLinkId, false)); })
        .withNativeFunction ("setOutputLink",
                             [&processor] (Args args, Completion complete)
                             {
                                 processor.setStateProperty (outputLinkId, args.size() > 0 && (bool) args[0]);
                                 complete ({});
                             });
}

/** Hands the page, with the page itself, what it would otherwise ask for as soon as its script
    runs: the stored output link and the presets' state (through the native functions) and the
    parameters' values (through the relays). The page reads them before its first frame and uses
    the functions and relays for later changes only. Read once, as the editor is built.

    They go as JSON text in plain ASCII (anything else escaped): JUCE 8.0.6 sends the web view's
    start-up message to its child process with a length counted in characters, not bytes, so a
    preset name beyond ASCII would cut the message short and the web view would never start. */
juce::WebBrowserComponent::Options withStartupData (juce::WebBrowserComponent::Options options,
                                                    MarvokinProcessor& processor)
{
    // Every parameter as its relay reports it (an on/off one as 0 or 1), so that the first frame
    // shows the controls where they are before the relays have answered.
    juce::DynamicObject::Ptr parameters = new juce::DynamicObject();
    for (const auto* id : marvokin::paramIds::all)
        if (auto* p = processor.apvts.getParameter (id))
            parameters->setProperty (id, (double) p->convertFrom0to1 (p->getValue()));

    juce::DynamicObject::Ptr data = new juce::DynamicObject();
    data->setProperty ("outputLink", (bool) processor.getStateProperty (outputLinkId, false));
    data->setProperty ("presets", marvokin::presetsAtOpening (processor));
    data->setProperty ("parameters", juce::var (parameters.get()));
    const auto text = juce::JSON::toString (juce::var (data.get()),
                                            juce::JSON::FormatOptions {}
                                                .withEncoding (juce::JSON::Encoding::ascii)
                                                .withSpacing (juce::JSON::Spacing::none));
    return options.withInitialisationData (startupDataName, text);
}

juce::RangedAudioParameter& parameter (MarvokinProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    jassert (param != nullptr);
    return *param;
}

} // namespace

//==============================================================================
MarvokinEditor::MarvokinEditor (MarvokinProcessor& p) :
    AudioProcessorEditor (p),
    audioProcessor (p),
    driveRelay (marvokin::paramIds::driveDb),
    thresholdRelay (marvokin::paramIds::thresholdSteps),
    curveRelay (marvokin::paramIds::curve),
    oversamplingRelay (marvokin::paramIds::oversampling),
    outputRelay (marvokin::paramIds::outputDb),
    monoLowRelay (marvokin::paramIds::monoLow),
    mixRelay (marvokin::paramIds::mix),
    deltaRelay (marvokin::paramIds::delta),
    bypassRelay (marvokin::paramIds::bypass),
    guardRelay (marvokin::paramIds::guard),
    webView (withStartupData (
        marvokin::withPresetFunctions (
            withOutputLink (webViewOptions (driveRelay, thresholdRelay, curveRelay, oversamplingRelay, outputRelay,
                                            monoLowRelay, mixRelay, deltaRelay, bypassRelay, guardRelay),
                            p),
            p),
        p)),
    driveAttachment (parameter (p, marvokin::paramIds::driveDb), driveRelay),
    thresholdAttachment (parameter (p, marvokin::paramIds::thresholdSteps), thresholdRelay),
    curveAttachment (parameter (p, marvokin::paramIds::curve), curveRelay),
    oversamplingAttachment (parameter (p, marvokin::paramIds::oversampling), oversamplingRelay),
    outputAttachment (parameter (p, marvokin::paramIds::outputDb), outputRelay),
    monoLowAttachment (parameter (p, marvokin::paramIds::monoLow), monoLowRelay),
    mixAttachment (parameter (p, marvokin::paramIds::mix), mixRelay),
    deltaAttachment (parameter (p, marvokin::paramIds::delta), deltaRelay),
    bypassAttachment (parameter (p, marvokin::paramIds::bypass), bypassRelay),
    guardAttachment (parameter (p, marvokin::paramIds::guard), guardRelay)
{
    marvokin::platform::keepWebViewSafe (webView);

    addAndMakeVisible (webView);
    webView.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    // The host resizes the window; there is no corner resizer of our own.
    setResizable (true, false);
    if (auto* bounds = getConstrainer())
    {
        bounds->setFixedAspectRatio ((double) designWidth / (double) designHeight);
        bounds->setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    }

    // A width restored from a project arrives as text: its leading integer counts, anything else is 0.
    const int storedWidth = audioProcessor.getStateProperty (editorWidthId, designWidth);
    const int width = juce::jlimit (minWidth, maxWidth, storedWidth);
    setSize (width, heightForWidth (width)); // resized() writes the clamped width back

    startTimer (meterIntervalMs);
}

// The members go in reverse order: attachments, web view, relays; then the timer stops.
MarvokinEditor::~MarvokinEditor() = default;

void MarvokinEditor::resized()
{
    webView.setBounds (getLocalBounds());
    audioProcessor.setStateProperty (editorWidthId, getWidth());
}

void MarvokinEditor::timerCallback()
{
    // The host's changes to the parameters (automation arrives on the audio thread) reach the page here.
    for (auto* attachment : { &driveAttachment, &thresholdAttachment, &curveAttachment, &oversamplingAttachment,
                              &outputAttachment, &monoLowAttachment, &mixAttachment })
        attachment->pickUpHostChange();
    for (auto* attachment : { &deltaAttachment, &bypassAttachment, &guardAttachment })
        attachment->pickUpHostChange();

    // The peaks are taken (reset to 0) on every tick, shown or not; gr is the last block's value.
    juce::DynamicObject::Ptr levels = new juce::DynamicObject();
    levels->setProperty ("in", (double) audioProcessor.inPeak.exchange (0.0f));
    levels->setProperty ("out", (double) audioProcessor.outPeak.exchange (0.0f));
    levels->setProperty ("gr", (double) audioProcessor.grDb.load());
    levels->setProperty ("inLufsM", (double) audioProcessor.inLoudness.momentaryLufs());
    levels->setProperty ("inLufsS", (double) audioProcessor.inLoudness.shortTermLufs());
    levels->setProperty ("outLufsM", (double) audioProcessor.outLoudness.momentaryLufs());
    levels->setProperty ("outLufsS", (double) audioProcessor.outLoudness.shortTermLufs());
    webView.emitEventIfBrowserIsVisible (levelsEventId, juce::var (levels.get()));
}

//==============================================================================
std::optional<juce::WebBrowserComponent::Resource> MarvokinEditor::lookupResource (const juce::String& path)
{
    // The entry script came with the web view's start-up scripts: its path runs that text.
    if (path == entryScriptPath() && entryScriptCarrier().isNotEmpty())
        return marvokin::pageScript::standIn();
    return resourceFromArchive (pageArchive(), path);
}

std::optional<juce::WebBrowserComponent::Resource> MarvokinEditor::resourceFromArchive (juce::ZipFile& archive,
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
