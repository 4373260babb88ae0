// Writes what the page must know of the plug-in (its version and parameters), and the cases that
// check the rules the page repeats in its own code, as JSON from the plug-in's own table and functions:
//   marvokin-page-tables write <repository>   rewrites both files in the page's sources
//   marvokin-page-tables check <repository>   fails when either file differs from what it would write
// The files are committed, so that the page builds and tests on its own; the check runs among the
// native tests, so a table changed without them fails there.
#include "ParameterTable.h"
#include "ParameterText.h"
#include "dsp/ClipChain.h"
#include "dsp/MonoLowCrossover.h"
#include "dsp/TransferCurves.h"
#include "state/PresetStore.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace marvokin;

const char* const parametersFile = "webui/src/generated/parameters.json";
const char* const rulesFile = "webui/tests/unit/generated/rules.json";

/** The shortest text that reads back as the same float, or double. */
template <typename Number>
std::string number (Number value)
{
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return std::string (text, result.ptr);
}

std::string jsonText (const juce::String& text)
{
    return juce::JSON::toString (juce::var (text), true).toStdString();
}

std::string kindName (ParamKind kind)
{
    switch (kind)
    {
        case ParamKind::decimal: return "decimal";
        case ParamKind::integer: return "integer";
        case ParamKind::choice: return "choice";
        case ParamKind::toggle: break;
    }
    return "toggle";
}

std::string textName (ParamText text)
{
    switch (text)
    {
        case ParamText::decibels: return "decibels";
        case ParamText::integer: return "integer";
        case ParamText::choice: return "choice";
        case ParamText::hertz: return "hertz";
        case ParamText::percent: return "percent";
        case ParamText::onOff: break;
    }
    return "onOff";
}

std::string joined (const std::vector<std::string>& items, const char* indent)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += indent + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    return out;
}

std::string parametersJson()
{
    std::vector<std::string> rows;
    for (const auto& row : kParams)
    {
        std::string choices;
        for (const char* name : row.choices)
            choices += (choices.empty() ? "" : ", ") + jsonText (name);
        rows.push_back ("{ \"id\": " + jsonText (row.id) + ", \"name\": " + jsonText (row.name) + ", \"kind\": \""
                        + kindName (row.kind) + "\", \"start\": " + number (row.start)
                        + ", \"end\": " + number (row.end) + ", \"interval\": " + number (row.interval)
                        + ", \"default\": " + number (row.defaultValue) + ", \"text\": \"" + textName (row.text)
                        + "\", \"choices\": [" + choices + "] }");
    }
    std::string factors;
    for (int factor : osFactorTable)
        factors += (factors.empty() ? "" : ", ") + number (factor);
    const auto latency = "{ \"truePeakOff\": " + number (ClipChain::latencySamples (false))
        + ", \"truePeakOn\": " + number (ClipChain::latencySamples (true)) + " }";

    return "{\n"
           "  \"about\": \"Written by marvokin-page-tables from the plug-in's parameter table; do not edit.\",\n"
           "  \"version\": "
        + jsonText (JucePlugin_VersionString) + ",\n" // the plug-in's version, for the page's header
        + "  \"parameters\": [\n" + joined (rows, "    ")
        + "  ],\n"
        // The float the plug-in compares with, exactly: the page compares doubles.
        + "  \"monoLow\": { \"offBelow\": " + number ((double) kMonoLowOffBelow)
        + ", \"lowestHz\": " + number (kMonoLowLowestHz) + ", \"highestHz\": " + number (kMonoLowHighestHz) + " },\n"
        + "  \"oversamplingFactors\": [" + factors + "],\n" + "  \"ceilingStepsPerFullScale\": "
        + number (kCeilingStepsPerFullScale) + ",\n" + "  \"latencySamples\": " + latency + ",\n"
        + "  \"presetName\": { \"maxLength\": " + number (PresetStore::maxNameLength)
        + ", \"maxBytes\": " + number (PresetStore::maxNameBytes) + " }\n" + "}\n";
}

std::string rulesJson()
{
    // Each curve at a few ceilings over inputs that cross the knee, in double precision (the
    // page draws in doubles; the plug-in's float samples come from the same formula).
    std::vector<std::string> curves;
    for (int curve = 0; curve < numCurves; ++curve)
        for (int steps : { 1, 40, 64, 100, 127 })
        {
            const double t = ceilingForSteps (steps);
            for (double x : { -3.0, -1.0, -0.9, -0.5, -t, -0.01, 0.0, 0.2, t, t + 1e-3, 0.75, 1.0, 1.3, 2.2, 5.0 })
            {
                const double y = curve == curveHard ? std::min (t, std::max (-t, x))
                    : std::abs (x) <= t             ? x
                                                    : softCurveAbove (curve, x, t, 1.0 - t);
                curves.push_back ("{ \"curve\": " + number (curve) + ", \"steps\": " + number (steps)
                                  + ", \"x\": " + number (x) + ", \"y\": " + number (y) + " }");
            }
        }

    std::vector<std::string> texts;
    for (const auto& row : kParams)
    {
        if (row.kind != ParamKind::decimal)
            continue;
        for (int k = 0; k <= 40; ++k)
        {
            const float v = row.start + (row.end - row.start) * (float) k / 40.0f;
            texts.push_back ("{ \"id\": " + jsonText (row.id) + ", \"value\": " + number ((double) v)
                             + ", \"text\": " + jsonText (valueText (row.text, v)) + " }");
        }
    }
    for (float v : { 0.0f, 0.029f, 0.0299f, 0.03f, 0.25f, 0.5f, 0.6f, 0.75f, 0.999f, 1.0f })
        texts.push_back ("{ \"id\": \"mono_low\", \"value\": " + number ((double) v)
                         + ", \"text\": " + jsonText (valueText (ParamText::hertz, v)) + " }");

    std::vector<std::string> hertz;
    for (float v : { 0.03f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f })
        hertz.push_back ("{ \"position\": " + number ((double) v) + ", \"hz\": " + number (monoLowFrequency (v))
                         + " }");

    // What a user may type into a value field, read by the host's reading of texts.
    std::vector<std::string> typed;
    const struct
    {
        const char* id;
        const char* text;
    } typedCases[] {
        { "drive_db", "-3" },
        { "drive_db",
          "\xe2\x88\x92"
          "3" },
        { "drive_db", "-3 dB" },
        { "drive_db", "-3db" },
        { "drive_db", " +2.5 " },
        { "drive_db", "2,5" },
        { "drive_db", ".5" },
        { "drive_db", "40" },
        { "drive_db", "3 Hz" },
        { "drive_db", "loud" },
        { "drive_db", "" },
        { "drive_db", "--3" },
        { "drive_db", "1e3" },
        { "drive_db", "3." },
        { "drive_db", "+" },
        { "output_db", "-0.25DB" },
        { "output_db", "12 db" },
        { "mix", "45" },
        { "mix", "45%" },
        { "mix", "45 %" },
        { "mix", "-5" },
        { "mix", "45 dB" },
        { "mono_low", "120 Hz" },
        { "mono_low", "120hz" },
        { "mono_low", "120" },
        { "mono_low", "0.15 kHz" },
        { "mono_low", "off" },
        { "mono_low", "OFF" },
        { "mono_low", "0" },
        { "mono_low", "-5 Hz" },
        { "mono_low", "20 Hz" },
        { "mono_low", "21" },
        { "mono_low", "1000 Hz" },
        { "mono_low", "on" },
        { "mono_low", "120 dB" },
        { "threshold_steps", "84" },
        { "threshold_steps", "84.4" },
        { "threshold_steps", "200" },
        { "threshold_steps", "-3.7 dBFS" },
        { "threshold_steps",
          "\xe2\x88\x92"
          "3.7 dbfs" },
        { "threshold_steps", "-2.1 dB" },
        { "threshold_steps", "-2.15" },
        { "threshold_steps", "0" },
        { "threshold_steps", "-60 dBFS" },
        { "threshold_steps", "84 Hz" },
        { "side_drive_db", "-6" },
        { "side_drive_db", "+3.5 dB" },
        { "side_drive_db", "20" },
        { "side_drive_db", "6 %" },
        { "stereo_mode", "Mid/Side" },
        { "stereo_mode", " linked " },
        { "stereo_mode", "LEFT/RIGHT" },
        { "stereo_mode", "m/s" },
        { "stereo_mode", "2" },
        { "stereo_mode", "" },
    };
    for (const auto& c : typedCases)
    {
        const auto value = valueFromText (*findSpec (c.id), c.text);
        typed.push_back ("{ \"id\": " + jsonText (c.id) + ", \"text\": " + jsonText (juce::String::fromUTF8 (c.text))
                         + ", \"value\": " + (value ? number (*value) : std::string ("null")) + " }");
    }

    std::vector<std::string> names;
    const juce::String nameCases[] {
        "Warm",
        "  Spaced  ",
        "",
        "   ",
        ".hidden",
        "a/b",
        "a\\b",
        "tab\there",
        "bell\x7f",
        "808 GLUE",
        "808 glue",
        "INIT",
        "init ",
        juce::String::repeatedString ("x", 64),
        juce::String::repeatedString ("x", 65),
        juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"),
        juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 64),
        juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 67),
        "name.with.dots",
        "\nline",
    };
    for (const auto& name : nameCases)
    {
        juce::String error;
        const auto file = PresetStore::fileNameFor (name, error);
        names.push_back ("{ \"name\": " + jsonText (name) + ", "
                         + (file ? "\"valid\": true, \"trimmed\": " + jsonText (name.trim())
                                 : "\"valid\": false, \"error\": " + jsonText (error))
                         + " }");
    }

    return "{\n"
           "  \"about\": \"Written by marvokin-page-tables from the plug-in's own functions; do not edit.\",\n"
           "  \"curves\": [\n"
        + joined (curves, "    ") + "  ],\n  \"texts\": [\n" + joined (texts, "    ") + "  ],\n  \"monoLowHz\": [\n"
        + joined (hertz, "    ") + "  ],\n  \"typed\": [\n" + joined (typed, "    ") + "  ],\n  \"presetNames\": [\n"
        + joined (names, "    ") + "  ]\n}\n";
}

} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "write" && mode != "check")
    {
        std::fprintf (stderr, "usage: marvokin-page-tables write|check <repository>\n");
        return 2;
    }
    const juce::File repository (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    int stale = 0;
    for (const auto& [path, text] : { std::pair { parametersFile, parametersJson() }, { rulesFile, rulesJson() } })
    {
        const auto file = repository.getChildFile (path);
        if (mode == "write")
        {
            file.getParentDirectory().createDirectory();
            if (! file.replaceWithText (text, false, false, "\n"))
            {
                std::fprintf (stderr, "marvokin-page-tables: cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
        }
        else if (file.loadFileAsString().toStdString() != text)
        {
            std::fprintf (
                stderr, "%s differs from the plug-in's table: run `cmake --build build --target page-tables`\n", path);
            ++stale;
        }
    }
    return stale == 0 ? 0 : 1;
}
