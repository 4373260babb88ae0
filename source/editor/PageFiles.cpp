#include "PageFiles.h"

#include "BinaryData.h"
#include "PageScript.h"

#include <array>
#include <utility>
#include <vector>

namespace marvokin::pageFiles
{
namespace
{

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

/** The page's entry script's path; empty when the archive has no entry script. Read once. */
const juce::String& entryScriptPath()
{
    static const auto path = pageScript::entryPath (pageArchive());
    return path;
}

} // namespace

const juce::String& carriedScript()
{
    static const auto carrier = pageScript::carrier (pageArchive());
    return carrier;
}

std::optional<juce::WebBrowserComponent::Resource> lookup (const juce::String& path)
{
    // The entry script came with the web view's start-up scripts: its path runs that text.
    if (path == entryScriptPath() && carriedScript().isNotEmpty())
        return pageScript::standIn();
    return fromArchive (pageArchive(), path);
}

std::optional<juce::WebBrowserComponent::Resource> fromArchive (juce::ZipFile& archive, const juce::String& path)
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

} // namespace marvokin::pageFiles
