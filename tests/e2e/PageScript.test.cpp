// The page's script carried with the web view's start-up scripts: the entry script found from
// index.html, its text carried in plain ASCII and unchanged once decoded, and the stand-in served
// under its path. The real web view runs it in every editor test.
#include "EditorHarness.h"
#include "editor/PageFiles.h"
#include "editor/PageScript.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{

struct Archive
{
    explicit Archive (const juce::String& fixture)
    {
        juce::File (MARVOKIN_TEST_DATA).getChildFile ("webui").getChildFile (fixture).loadFileAsData (bytes);
        stream = std::make_unique<juce::MemoryInputStream> (bytes, false);
        zip = std::make_unique<juce::ZipFile> (*stream);
    }

    Archive (const void* data, size_t size)
    {
        bytes.append (data, size);
        stream = std::make_unique<juce::MemoryInputStream> (bytes, false);
        zip = std::make_unique<juce::ZipFile> (*stream);
    }

    juce::MemoryBlock bytes;
    std::unique_ptr<juce::MemoryInputStream> stream;
    std::unique_ptr<juce::ZipFile> zip;
};

juce::String entryText (juce::ZipFile& zip, const juce::String& path)
{
    const auto resource = marvokin::pageFiles::fromArchive (zip, path);
    return resource
        ? juce::String::fromUTF8 (reinterpret_cast<const char*> (resource->data.data()), (int) resource->data.size())
        : juce::String();
}

bool isAscii (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p > 127)
            return false;
    return true;
}

/** The text that the carrier hands to `new Function`, decoded from its string literal. */
juce::String carriedText (const juce::String& carrier)
{
    const auto literal =
        carrier.fromFirstOccurrenceOf ("new Function(", false, false).upToLastOccurrenceOf (")();", false, false);
    return juce::JSON::fromString (literal).toString();
}

} // namespace

TEST (PageScript, FindsTheEntryScriptThatIndexHtmlLoads)
{
    Archive page ("page.zip");
    EXPECT_EQ (marvokin::pageScript::entryPath (*page.zip), "/assets/app-1a2b3c4d.js");

    // index.html cut short in the damaged archive, and no archive at all: no entry script.
    Archive damaged ("damaged.zip");
    EXPECT_EQ (marvokin::pageScript::entryPath (*damaged.zip), "");
    EXPECT_EQ (marvokin::pageScript::carrier (*damaged.zip), "");
    const char notAnArchive[] = "this is not a zip file, just some text that is long enough to be searched";
    Archive none (notAnArchive, sizeof (notAnArchive));
    EXPECT_EQ (marvokin::pageScript::entryPath (*none.zip), "");
    EXPECT_EQ (marvokin::pageScript::carrier (*none.zip), "");
}

TEST (PageScript, CarriesTheScriptsTextInPlainAscii)
{
    Archive page ("page.zip");
    const auto carrier = marvokin::pageScript::carrier (*page.zip);
    EXPECT_TRUE (isAscii (carrier));
    EXPECT_TRUE (
        carrier.startsWith ("window.__marvokinRunPage = () => { delete window.__marvokinRunPage; new Function("))
        << carrier.substring (0, 200);
    EXPECT_EQ (carriedText (carrier), "\"use strict\";\n" + entryText (*page.zip, "/assets/app-1a2b3c4d.js"));
}

TEST (PageScript, TheCompiledInPagesScriptComesWithTheWebViewAndItsPathRunsIt)
{
    MARVOKIN_NEEDS_BUILT_PAGE();
    Archive compiledIn (BinaryData::webui_zip, (size_t) BinaryData::webui_zipSize);
    const auto path = marvokin::pageScript::entryPath (*compiledIn.zip);
    ASSERT_TRUE (path.startsWith ("/assets/index-") && path.endsWith (".js")) << path;

    // The page's texts go beyond ASCII (the Delta button's label, among others): escaped on the
    // way, the same text once decoded.
    const auto script = entryText (*compiledIn.zip, path);
    EXPECT_FALSE (isAscii (script));
    const auto carrier = marvokin::pageScript::carrier (*compiledIn.zip);
    EXPECT_TRUE (isAscii (carrier));
    EXPECT_EQ (carriedText (carrier), "\"use strict\";\n" + script);

    const auto served = marvokin::pageFiles::lookup (path);
    ASSERT_TRUE (served.has_value());
    EXPECT_EQ (served->mimeType, "text/javascript");
    EXPECT_EQ (served->data, marvokin::pageScript::standIn().data);
    const juce::String standIn (reinterpret_cast<const char*> (served->data.data()), served->data.size());
    EXPECT_EQ (standIn, "window.__marvokinRunPage();\n");
}
