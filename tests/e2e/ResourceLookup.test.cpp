// The editor's resource provider: request paths answered from a page archive, by exact entry
// name, with stored and deflated entries, a damaged archive, and the compiled-in archive itself.
#include "EditorHarness.h"
#include "editor/PageFiles.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

juce::File fixtures()
{
    return juce::File (MARVOKIN_TEST_DATA).getChildFile ("webui");
}

/** A page archive read the way the editor reads its own: a zip reader over bytes in memory. */
struct Archive
{
    explicit Archive (const void* data, size_t size) :
        stream (data, size, false),
        zip (stream)
    {
    }

    juce::MemoryInputStream stream;
    juce::ZipFile zip;
};

struct FixtureArchive
{
    explicit FixtureArchive (const juce::String& name)
    {
        fixtures().getChildFile (name).loadFileAsData (bytes);
        archive = std::make_unique<Archive> (bytes.getData(), bytes.getSize());
    }

    std::optional<juce::WebBrowserComponent::Resource> lookup (const juce::String& path)
    {
        return marvokin::pageFiles::fromArchive (archive->zip, path);
    }

    juce::MemoryBlock bytes;
    std::unique_ptr<Archive> archive;
};

std::vector<std::byte> fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* begin = static_cast<const std::byte*> (block.getData());
    return { begin, begin + block.getSize() };
}

juce::String text (const std::vector<std::byte>& data)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data.data()), (int) data.size());
}

} // namespace

TEST (ResourceLookup, AnswersPathsWithTheEntryAndItsMimeType)
{
    FixtureArchive page ("page.zip");
    ASSERT_GT (page.archive->zip.getNumEntries(), 0);

    struct Case
    {
        const char* path;
        const char* file; // in the fixture's page/ folder; null: not found (404)
        const char* mimeType;
    };
    const Case cases[] = {
        { "/", "index.html", "text/html" },
        { "/index.html", "index.html", "text/html" },
        { "/assets/app-1a2b3c4d.js", "assets/app-1a2b3c4d.js", "text/javascript" }, // deflated
        { "/assets/style-5e6f7a8b.css", "assets/style-5e6f7a8b.css", "text/css" },
        { "/assets/Mono-400-latin-0c0d0e0f.woff2", "assets/Mono-400-latin-0c0d0e0f.woff2", "font/woff2" }, // stored
        { "/assets/pic.png", "assets/pic.png", "image/png" },
        { "/assets/icon.svg", "assets/icon.svg", "image/svg+xml" },
        { "/assets/data.json", "assets/data.json", "application/json" },
        { "/assets/Logo.PNG", "assets/Logo.PNG", "application/octet-stream" }, // capitalised extension
        { "/manifest", "manifest", "application/octet-stream" },               // no extension
        { "/assets/", "", "application/octet-stream" },                        // the directory entry
        { "/Index.html", nullptr, nullptr },                                   // wrong case
        { "/assets/APP-1a2b3c4d.js", nullptr, nullptr },
        { "/missing.js", nullptr, nullptr },
        { "//index.html", nullptr, nullptr }, // names the entry "/index.html"
        { "", nullptr, nullptr },
        { "index.html", nullptr, nullptr }, // no "/" at all: the empty name
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("path \"") + c.path + "\"");
        const auto resource = page.lookup (c.path);
        if (c.file == nullptr)
        {
            EXPECT_FALSE (resource.has_value());
            continue;
        }
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, c.mimeType);
        const auto expected = *c.file == 0 ? std::vector<std::byte> {}
                                           : fileBytes (fixtures().getChildFile ("page").getChildFile (c.file));
        EXPECT_EQ (resource->data, expected);
    }
}

TEST (ResourceLookup, EntriesThatCannotBeReadWholeAreNotServed)
{
    // Same archive as page.zip, but index.html's compressed data is cut short and the stored
    // font's local header is broken. Serving these would hand the web view zero-filled files.
    FixtureArchive damaged ("damaged.zip");
    ASSERT_GT (damaged.archive->zip.getNumEntries(), 0);

    EXPECT_FALSE (damaged.lookup ("/").has_value());
    EXPECT_FALSE (damaged.lookup ("/index.html").has_value());
    EXPECT_FALSE (damaged.lookup ("/assets/Mono-400-latin-0c0d0e0f.woff2").has_value());

    // The intact entries are still served.
    const auto script = damaged.lookup ("/assets/app-1a2b3c4d.js");
    ASSERT_TRUE (script.has_value());
    EXPECT_EQ (script->data, fileBytes (fixtures().getChildFile ("page/assets/app-1a2b3c4d.js")));
    EXPECT_TRUE (damaged.lookup ("/assets/pic.png").has_value());
}

TEST (ResourceLookup, AnUnreadableArchiveServesNothing)
{
    const char notAnArchive[] = "this is not a zip file, just some text that is long enough to be searched";
    Archive archive (notAnArchive, sizeof (notAnArchive));
    EXPECT_EQ (archive.zip.getNumEntries(), 0);
    for (const auto* path : { "/", "/index.html", "/assets/" })
        EXPECT_FALSE (marvokin::pageFiles::fromArchive (archive.zip, path).has_value()) << path;
}

TEST (ResourceLookup, TheCompiledInPageServesEveryFileItRefersTo)
{
    const auto document = marvokin::pageFiles::lookup ("/");
    ASSERT_TRUE (document.has_value());
    EXPECT_EQ (document->mimeType, "text/html");
    const auto html = text (document->data);
    EXPECT_TRUE (html.contains ("<div id=\"root\">")) << html;
    EXPECT_EQ (marvokin::pageFiles::lookup ("/index.html")->data, document->data);
    EXPECT_FALSE (marvokin::pageFiles::lookup ("/missing.js").has_value());

    // Follow the document's references, and the style sheet's, as the web view does.
    juce::StringArray pending, seen;
    const auto collect = [&pending, &seen] (const juce::String& source)
    {
        for (auto rest = source; rest.contains ("/assets/");)
        {
            rest = rest.fromFirstOccurrenceOf ("/assets/", false, false);
            if (const auto path = "/assets/" + rest.initialSectionNotContaining ("\"')?# \n"); ! seen.contains (path))
                pending.addIfNotAlreadyThere (path);
        }
    };
    collect (html);
    const std::map<juce::String, juce::String> mimeByExtension { { "js", "text/javascript" },
                                                                 { "css", "text/css" },
                                                                 { "woff2", "font/woff2" } };
    while (! pending.isEmpty())
    {
        const auto path = pending[0];
        pending.remove (0);
        seen.add (path);
        SCOPED_TRACE (path.toStdString());
        const auto resource = marvokin::pageFiles::lookup (path);
        ASSERT_TRUE (resource.has_value());
        ASSERT_FALSE (resource->data.empty());
        const auto extension = path.fromLastOccurrenceOf (".", false, false);
        ASSERT_TRUE (mimeByExtension.count (extension) == 1) << "unexpected asset type";
        EXPECT_EQ (resource->mimeType, mimeByExtension.at (extension));
        if (extension == "css")
            collect (text (resource->data));
        if (extension == "woff2")
        {
            EXPECT_EQ (text ({ resource->data.begin(), resource->data.begin() + 4 }), "wOF2");
        }
    }

    if (marvokin::e2e::archiveHoldsBuiltPage())
    {
        // One script, one style sheet and four fonts.
        EXPECT_EQ (seen.size(), 6) << seen.joinIntoString (", ");
    }
}

TEST (ResourceLookup, TheCompiledInArchiveHasTheDescribedLayout)
{
    MARVOKIN_NEEDS_BUILT_PAGE();

    // Compression method per entry, straight from the archive's central directory.
    const auto* bytes = static_cast<const juce::uint8*> (static_cast<const void*> (BinaryData::webui_zip));
    const auto size = (size_t) BinaryData::webui_zipSize;
    std::map<juce::String, int> methods;
    for (size_t pos = 0; pos + 46 <= size; ++pos)
    {
        if (juce::ByteOrder::littleEndianInt (bytes + pos) != 0x02014b50)
            continue;
        const int method = juce::ByteOrder::littleEndianShort (bytes + pos + 10);
        const int nameLength = juce::ByteOrder::littleEndianShort (bytes + pos + 28);
        methods[juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + pos + 46), nameLength)] = method;
    }

    constexpr int stored = 0, deflated = 8;
    const auto hashed = [] (const juce::String& name, const juce::String& prefix, const juce::String& extension)
    {
        const auto hash =
            name.fromFirstOccurrenceOf (prefix, false, false).upToLastOccurrenceOf (extension, false, false);
        return name.startsWith (prefix) && name.endsWith (extension) && hash.length() == 8
            && ! hash.containsAnyOf ("-./");
    };
    struct Expected
    {
        const char* prefix;
        const char* extension;
        int method;
    };
    const Expected layout[] = {
        { "assets/index-", ".js", deflated },
        { "assets/index-", ".css", deflated },
        { "assets/Archivo-400-latin-", ".woff2", deflated },
        { "assets/SpaceMono-400-latin-", ".woff2", stored },
        { "assets/SpaceMono-700-latin-", ".woff2", stored },
        { "assets/SpaceGrotesk-500-latin-", ".woff2", stored },
    };

    EXPECT_EQ (methods.size(), 8u);
    EXPECT_EQ (methods["index.html"], deflated);
    EXPECT_EQ (methods["assets/"], stored);
    for (const auto& e : layout)
    {
        int found = 0;
        for (const auto& [name, method] : methods)
            if (hashed (name, e.prefix, e.extension))
            {
                ++found;
                EXPECT_EQ (method, e.method) << name;
            }
        EXPECT_EQ (found, 1) << e.prefix << "<hash>" << e.extension;
    }
}

TEST (ResourceLookup, TheResourceTableNamesTheArchive)
{
    EXPECT_EQ (BinaryData::namedResourceListSize, 1);
    EXPECT_STREQ (BinaryData::namedResourceList[0], "webui_zip");
    EXPECT_STREQ (BinaryData::originalFilenames[0], "webui.zip");

    struct Case
    {
        const char* name;
        bool found;
    };
    for (const auto& c : { Case { "webui_zip", true }, Case { "", false }, Case { nullptr, false },
                           Case { "webui.zip", false }, Case { "WEBUI_ZIP", false } })
    {
        SCOPED_TRACE (c.name == nullptr ? "null" : c.name);
        int size = -1;
        const char* data = BinaryData::getNamedResource (c.name, size);
        EXPECT_EQ (data, c.found ? BinaryData::webui_zip : nullptr);
        EXPECT_EQ (size, c.found ? BinaryData::webui_zipSize : 0);
        if (c.name != nullptr)
        {
            const char* original = BinaryData::getNamedResourceOriginalFilename (c.name);
            EXPECT_STREQ (original, c.found ? "webui.zip" : nullptr);
        }
    }
}
