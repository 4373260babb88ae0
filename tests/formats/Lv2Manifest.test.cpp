// The LV2 bundle's generated description lists the nine parameters with the plug-in's ranges.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** The statement of the turtle file that describes `subject`, up to its closing " .". */
std::string statementFor (const std::string& ttl, const std::string& subject)
{
    const auto start = ttl.find ("\n" + subject + "\n");
    if (start == std::string::npos)
        return {};
    const auto end = ttl.find (" .\n", start);
    return ttl.substr (start, end == std::string::npos ? std::string::npos : end - start + 2);
}

std::string valueOf (const std::string& statement, const std::string& predicate)
{
    std::smatch match;
    const std::regex pattern (predicate + R"(\s+([^\s;]+))");
    return std::regex_search (statement, match, pattern) ? match[1].str() : std::string();
}
} // namespace

TEST (Lv2Manifest, ListsTheNineParametersWithTheirRanges)
{
    const auto bundle = std::string (MARVOKIN_LV2_BUNDLE);
    const auto manifest = readFile (bundle + "/manifest.ttl");
    EXPECT_NE (manifest.find ("<urn:olderwick:marvokin>\n\ta lv2:Plugin"), std::string::npos) << manifest;

    const auto dsp = readFile (bundle + "/dsp.ttl");
    ASSERT_FALSE (dsp.empty());

    const struct
    {
        const char* id;
        const char* minimum;
        const char* maximum;
        const char* defaultValue;
    } parameters[] {
        { "drive_db", "-6", "24", "0" },
        { "threshold_steps", "1", "127", "100" },
        { "curve", "0", "2", "0" },
        { "oversampling", "0", "2", "0" },
        { "output_db", "-12", "12", "0" },
        { "mono_low", "0", "1", "0" },
        { "mix", "0", "100", "100" },
        { "delta", "0", "1", "0" },
        { "bypass", "0", "1", "0" },
        { "guard", "0", "1", "0" },
        { "true_peak", "0", "1", "0" },
        { "stereo_mode", "0", "2", "0" },
        { "side_drive_db", "-12", "12", "0" },
    };

    size_t lastPosition = 0;
    for (const auto& p : parameters)
    {
        SCOPED_TRACE (p.id);
        const auto subject = std::string ("plug:") + p.id;
        const auto statement = statementFor (dsp, subject);
        ASSERT_FALSE (statement.empty());
        EXPECT_NE (statement.find ("a lv2:Parameter"), std::string::npos);
        EXPECT_EQ (valueOf (statement, "lv2:minimum"), p.minimum);
        EXPECT_EQ (valueOf (statement, "lv2:maximum"), p.maximum);
        EXPECT_EQ (valueOf (statement, "lv2:default"), p.defaultValue);

        const auto position = dsp.find ("\n" + subject + "\n");
        EXPECT_GT (position, lastPosition) << "parameters are listed in the plug-in's order";
        lastPosition = position;
    }

    // The choices carry their names.
    for (const auto* label : { "\"Default\"", "\"Hard\"", "\"Tanh\"", "\"Off\"", "\"4x\"", "\"8x\"" })
        EXPECT_NE (statementFor (dsp, "plug:curve").append (statementFor (dsp, "plug:oversampling")).find (label),
                   std::string::npos)
            << label;
}

// Hosts show the maintainer and the version from the description; the one nameless program is no
// preset a host could list (it would show as a blank entry).
TEST (Lv2Manifest, NamesTheMaintainerAndVersionAndListsNoBlankPreset)
{
    const auto bundle = std::string (MARVOKIN_LV2_BUNDLE);
    const auto manifest = readFile (bundle + "/manifest.ttl");
    const auto dsp = readFile (bundle + "/dsp.ttl");
    ASSERT_FALSE (manifest.empty() || dsp.empty());

    EXPECT_EQ (manifest.find ("pset:Preset"), std::string::npos) << manifest;
    EXPECT_EQ (manifest.find ("rdfs:label \"\""), std::string::npos) << manifest;

    const auto plugin = statementFor (dsp, "<urn:olderwick:marvokin>");
    ASSERT_FALSE (plugin.empty()) << dsp;
    EXPECT_EQ (valueOf (plugin, "lv2:minorVersion"), "1");
    EXPECT_EQ (valueOf (plugin, "lv2:microVersion"), "1");
    EXPECT_EQ (valueOf (plugin, "doap:revision"), "\"1.1.1\"");
    EXPECT_EQ (valueOf (plugin, "foaf:name"), "\"Olderwick\"");
    EXPECT_TRUE (std::regex_search (valueOf (plugin, "foaf:homepage"), std::regex (R"(^<https?://[^>\s]+>$)")))
        << plugin;
    EXPECT_TRUE (std::regex_search (valueOf (plugin, "foaf:mbox"), std::regex (R"(^<mailto:[^@>\s]+@[^>\s]+>$)")))
        << plugin;
}
