#include "PluginEditor.h"

#include "BinaryData.h"
#include "ParameterIds.h"

#include <array>
#include <utility>

#if JUCE_LINUX
    #include <csignal>
    #include <cstring>
    #include <dlfcn.h>
    #include <fcntl.h>
    #include <unistd.h>
#endif

namespace
{

// Root property of the state tree that keeps the editor's width in pixels (the height follows).
const juce::Identifier editorWidthId { "editorWidth" };

// Root property of the state tree that keeps "output follows drive", an editor setting of the
// page's; the page reads and writes it through the two native functions below.
const juce::Identifier outputLinkId { "outputLink" };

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

/** The web view's options: the platform's default web view, the bridge, the page's files, and
    each relay's channel and name, in the order given. */
template <typename... Relays>
juce::WebBrowserComponent::Options webViewOptions (Relays&... relays)
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withBackend (juce::WebBrowserComponent::Options::Backend::defaultBackend)
                       .withNativeIntegrationEnabled()
                       .withResourceProvider (&MarvokinEditor::lookupResource);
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

juce::RangedAudioParameter& parameter (MarvokinProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    jassert (param != nullptr);
    return *param;
}

#if JUCE_LINUX
/** True in the child process that JUCE starts to run the web view (it loads this module too). */
bool isWebViewChildProcess()
{
    const int fd = open ("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char arguments[4096];
    const auto length = read (fd, arguments, sizeof (arguments) - 1);
    close (fd);
    if (length <= 0)
        return false;
    arguments[length] = 0;

    // The arguments are separated by zero bytes.
    for (ssize_t arg = 0; arg < length; arg += (ssize_t) std::strlen (arguments + arg) + 1)
        if (std::strcmp (arguments + arg, "--juce-gtkwebkitfork-child") == 0)
            return true;
    return false;
}

// When an editor closes, JUCE asks its web view's child process to quit, waits 1.5 s, then
// sends SIGTERM and waits for the child to *exit*. A child that the signal kills never counts as
// exited, and JUCE (8.0.6) then waits forever on the host's message thread: the host hangs
// whenever the child is slow to quit. In that child, and only there, SIGTERM is a normal exit.
const bool webViewChildExitsOnTerminate = []
{
    if (! isWebViewChildProcess())
        return false;
    struct sigaction action
    {
    };
    action.sa_handler = [] (int) { _exit (0); };
    sigemptyset (&action.sa_mask);
    return sigaction (SIGTERM, &action, nullptr) == 0;
}();

// Without a settings daemon telling it otherwise (a bare X server, many window managers), GTK
// reports the hint style "hintmedium", and WebKitGTK (2.46 and later, drawing with Skia) then
// hints every glyph to whole pixels at a whole-pixel size: the page's small labels come out up to
// an eighth wider than laid out (8.5 px Space Mono advances 6 px instead of 5.2), and bold ones
// look smeared. Slight hinting (most desktops' own choice) keeps the font's exact advances, as
// Chromium draws them. The web view's child process is the plug-in's own, so its GTK settings
// are set there, before JUCE starts GTK (whose own start-up then does nothing more). To tell when
// this can go: the editor's text-fit test passes without it under a bare Xvfb.
const bool webViewUsesExactAdvances = []
{
    if (! isWebViewChildProcess())
        return false;
    void* gtk = dlopen ("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (gtk == nullptr)
        return false;
    using Function = void* (*) ();
    const auto allowedBackends = reinterpret_cast<void (*) (const char*)> (dlsym (gtk, "gdk_set_allowed_backends"));
    const auto init = reinterpret_cast<int (*) (int*, char***)> (dlsym (gtk, "gtk_init_check"));
    const auto settings = reinterpret_cast<Function> (dlsym (gtk, "gtk_settings_get_default"));
    const auto get = reinterpret_cast<void (*) (void*, const char*, ...)> (dlsym (gtk, "g_object_get"));
    const auto set = reinterpret_cast<void (*) (void*, const char*, ...)> (dlsym (gtk, "g_object_set"));
    const auto release = reinterpret_cast<void (*) (void*)> (dlsym (gtk, "g_free"));
    if (allowedBackends == nullptr || init == nullptr || settings == nullptr || get == nullptr || set == nullptr
        || release == nullptr)
        return false;

    allowedBackends ("x11"); // as JUCE does: the web view is embedded into an X11 window
    if (init (nullptr, nullptr) == 0 || settings() == nullptr)
        return false;
    char* style = nullptr;
    get (settings(), "gtk-xft-hintstyle", &style, nullptr);
    const bool exact =
        style != nullptr && (std::strcmp (style, "hintslight") == 0 || std::strcmp (style, "hintnone") == 0);
    release (style);
    if (! exact)
        set (settings(), "gtk-xft-hintstyle", "hintslight", nullptr);
    return true;
}();

/** JUCE loads WebKit's libraries into the host's process as well, and unloads them when its last
    user goes away, while a thread that JavaScriptCore started there may still be waiting: it
    would wake up in unmapped code and take the host down. Once loaded, they stay. */
void keepWebKitLoaded()
{
    for (const auto* library : { "libjavascriptcoregtk-4.1.so.0", "libwebkit2gtk-4.1.so.0",
                                 "libjavascriptcoregtk-4.0.so.18", "libwebkit2gtk-4.0.so.37" })
        dlopen (library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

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
    webView (withOutputLink (webViewOptions (driveRelay, thresholdRelay, curveRelay, oversamplingRelay, outputRelay,
                                             monoLowRelay, mixRelay, deltaRelay, bypassRelay),
                             p)),
    driveAttachment (parameter (p, marvokin::paramIds::driveDb), driveRelay, nullptr),
    thresholdAttachment (parameter (p, marvokin::paramIds::thresholdSteps), thresholdRelay, nullptr),
    curveAttachment (parameter (p, marvokin::paramIds::curve), curveRelay, nullptr),
    oversamplingAttachment (parameter (p, marvokin::paramIds::oversampling), oversamplingRelay, nullptr),
    outputAttachment (parameter (p, marvokin::paramIds::outputDb), outputRelay, nullptr),
    monoLowAttachment (parameter (p, marvokin::paramIds::monoLow), monoLowRelay, nullptr),
    mixAttachment (parameter (p, marvokin::paramIds::mix), mixRelay, nullptr),
    deltaAttachment (parameter (p, marvokin::paramIds::delta), deltaRelay, nullptr),
    bypassAttachment (parameter (p, marvokin::paramIds::bypass), bypassRelay, nullptr)
{
#if JUCE_LINUX
    keepWebKitLoaded();
#endif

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
    // The peaks are taken (reset to 0) on every tick, shown or not; gr is the last block's value.
    juce::DynamicObject::Ptr levels = new juce::DynamicObject();
    levels->setProperty ("in", (double) audioProcessor.inPeak.exchange (0.0f));
    levels->setProperty ("out", (double) audioProcessor.outPeak.exchange (0.0f));
    levels->setProperty ("gr", (double) audioProcessor.grDb.load());
    webView.emitEventIfBrowserIsVisible (levelsEventId, juce::var (levels.get()));
}

//==============================================================================
std::optional<juce::WebBrowserComponent::Resource> MarvokinEditor::lookupResource (const juce::String& path)
{
    // One reader for the whole process: the archive's directory is read once, on the first request.
    static juce::MemoryInputStream archiveStream (BinaryData::webui_zip, (size_t) BinaryData::webui_zipSize, false);
    static juce::ZipFile archive (archiveStream);
    return resourceFromArchive (archive, path);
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
