#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

/** The page's files, from the archive compiled into the plug-in, as the web view asks for them.
    Message thread. */
namespace marvokin::pageFiles
{

/** The web view's resource provider: answers a request path ("/" or "/assets/...") from the
    compiled-in page archive, or gives nothing (the web view then answers 404). The page's entry
    script is the exception: it travels with the web view's start-up scripts, and its path gives a
    one-line stand-in that runs it (see PageScript.h). */
std::optional<juce::WebBrowserComponent::Resource> lookup (const juce::String& path);

/** The lookup behind `lookup`, over any archive: "/" names "index.html", any other path the text
    after its first "/", matched exactly (with case). An entry that cannot be read whole (a
    damaged archive) gives nothing, like a missing one. */
std::optional<juce::WebBrowserComponent::Resource> fromArchive (juce::ZipFile& archive, const juce::String& path);

/** The start-up script that carries the page's entry script (see PageScript.h); empty when the
    compiled-in archive has none. Read once. */
const juce::String& carriedScript();

} // namespace marvokin::pageFiles
