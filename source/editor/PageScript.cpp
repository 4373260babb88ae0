#include "PageScript.h"

#include "AsciiJson.h"

namespace marvokin::pageScript
{
namespace
{
// The function that the carrier defines and the stand-in calls; it runs once.
constexpr const char* runPageFunction = "__marvokinRunPage";

juce::String entryText (juce::ZipFile& archive, const juce::String& name)
{
    const auto* entry = archive.getEntry (name);
    if (entry == nullptr)
        return {};
    const std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (*entry));
    if (stream == nullptr)
        return {};
    juce::MemoryBlock bytes;
    if (stream->readIntoMemoryBlock (bytes) != (size_t) entry->uncompressedSize)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}
} // namespace

juce::String entryPath (juce::ZipFile& archive)
{
    // The bundler writes exactly this tag for the page's one module script.
    const juce::String tag ("<script type=\"module\" crossorigin src=\"");
    const auto html = entryText (archive, "index.html");
    if (! html.contains (tag))
        return {};
    const auto path = html.fromFirstOccurrenceOf (tag, false, false).upToFirstOccurrenceOf ("\"", false, false);
    return path.startsWith ("/assets/") && path.endsWith (".js") ? path : juce::String();
}

juce::String carrier (juce::ZipFile& archive)
{
    const auto path = entryPath (archive);
    const auto script = path.isEmpty() ? juce::String() : entryText (archive, path.substring (1));
    if (script.isEmpty())
        return {};

    // The module's code as the body of a function: strict, as a module is, and with its
    // declarations kept out of the global scope. Kept as a string until it runs, so that other
    // documents the web view loads (its first, blank one) only read past a string.
    const auto literal = asciiJson ("\"use strict\";\n" + script);
    return "window." + juce::String (runPageFunction) + " = () => { delete window." + runPageFunction
        + "; new Function(" + literal + ")(); };";
}

juce::WebBrowserComponent::Resource standIn()
{
    const auto text = "window." + juce::String (runPageFunction) + "();\n";
    const auto* begin = reinterpret_cast<const std::byte*> (text.toRawUTF8());
    return { std::vector<std::byte> (begin, begin + text.getNumBytesAsUTF8()), "text/javascript" };
}

} // namespace marvokin::pageScript
