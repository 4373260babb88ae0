#include "ParameterTable.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace
{

struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, defaultValue;
    const char* defaultText;
    float interval;
};

// ID, name, range, default and its text, in the order hosts list them.
const ParameterRow parameterTable[] {
    { "drive_db", "Drive", -6.0f, 24.0f, 0.0f, "0.0 dB", 0.1f },
    { "threshold_steps", "Threshold", 1.0f, 127.0f, 100.0f, "100", 1.0f },
    { "curve", "Curve", 0.0f, 2.0f, 0.0f, "Default", 1.0f },
    { "oversampling", "Oversampling", 0.0f, 2.0f, 0.0f, "Off", 1.0f },
    { "output_db", "Output", -12.0f, 12.0f, 0.0f, "0.0 dB", 0.1f },
    { "mono_low", "Mono Low", 0.0f, 1.0f, 0.0f, "Off", 0.001f },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "100.0 %", 0.1f },
    { "delta", "Delta", 0.0f, 1.0f, 0.0f, "Off", 1.0f },
    { "bypass", "Bypass", 0.0f, 1.0f, 0.0f, "Off", 1.0f },
    { "guard", "Guard", 0.0f, 1.0f, 0.0f, "Off", 1.0f },
    { "true_peak", "True Peak", 0.0f, 1.0f, 0.0f, "Off", 1.0f },
    { "stereo_mode", "Stereo Mode", 0.0f, 2.0f, 0.0f, "Left/Right", 1.0f },
    { "side_drive_db", "Side Drive", -12.0f, 12.0f, 0.0f, "0.0 dB", 0.1f },
};

juce::RangedAudioParameter& param (MarvokinProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

juce::String textAt (MarvokinProcessor& p, const char* id, float value)
{
    auto& parameter = param (p, id);
    return parameter.getText (parameter.convertTo0to1 (value), 1); // hosts may ask for short texts
}

} // namespace

TEST (Parameters, TableInHostOrderWithRangesDefaultsAndTexts)
{
    MarvokinProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (parameterTable));

    for (size_t i = 0; i < std::size (parameterTable); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, row.start);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, row.end);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (row.id)->load(), row.defaultValue);
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().interval, row.interval);
        EXPECT_EQ (ranged->getNormalisableRange().skew, 1.0f);
    }
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
}

TEST (Parameters, ValueTexts)
{
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] {
        { "drive_db", 24.0f, "+24.0 dB" },
        { "drive_db", 12.5f, "+12.5 dB" },
        { "drive_db", 0.1f, "+0.1 dB" },
        { "drive_db", -0.5f, "-0.5 dB" },
        { "drive_db", -6.0f, "-6.0 dB" },
        { "output_db", 0.0f, "0.0 dB" },
        { "output_db", -12.0f, "-12.0 dB" },
        { "mix", 100.0f, "100.0 %" },
        { "mix", 0.0f, "0.0 %" },
        { "mix", 37.5f, "37.5 %" },
        { "mix", 50.0f, "50.0 %" },
        { "mono_low", 0.0f, "Off" },
        { "mono_low", 0.029f, "Off" },
        { "mono_low", 0.03f, "22 Hz" },
        { "mono_low", 0.25f, "42 Hz" },
        { "mono_low", 0.5f, "89 Hz" },
        { "mono_low", 0.6f, "121 Hz" },
        { "mono_low", 0.75f, "189 Hz" },
        { "mono_low", 1.0f, "400 Hz" },
        { "curve", 1.0f, "Hard" },
        { "curve", 2.0f, "Tanh" },
        { "oversampling", 1.0f, "4x" },
        { "oversampling", 2.0f, "8x" },
        { "stereo_mode", 1.0f, "Linked" },
        { "stereo_mode", 2.0f, "Mid/Side" },
        { "side_drive_db", -4.5f, "-4.5 dB" },
        { "threshold_steps", 64.0f, "64" },
        { "delta", 1.0f, "On" },
    };

    MarvokinProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ (textAt (p, c.id, c.value), c.text) << c.id << " at " << c.value;
}

TEST (Parameters, TextsIgnoreTheLocale)
{
    struct CommaDecimal : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));
    // The C library's decimal comma too: a locale that scripts/setup generates.
    const bool commaLocale = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const char decimalPoint = *std::localeconv()->decimal_point;

    MarvokinProcessor p;
    EXPECT_EQ (textAt (p, "drive_db", 12.5f), "+12.5 dB");
    EXPECT_EQ (textAt (p, "mix", 37.5f), "37.5 %");

    std::setlocale (LC_NUMERIC, "C");
    std::locale::global (previous);
    EXPECT_TRUE (commaLocale) << "the locale de_DE.UTF-8 is not installed";
    EXPECT_EQ (decimalPoint, ',');
}

// A host's text field reads what the page's typed fields read, in the units the parameter shows.
TEST (Parameters, TextsReadBack)
{
    const struct
    {
        const char* id;
        const char* text;
        float value;
    } cases[] {
        { "drive_db", "+3.5 dB", 3.5f },
        { "drive_db", "99", 24.0f },
        { "drive_db",
          "\xe2\x88\x92"
          "3 dB",
          -3.0f },
        { "drive_db", "2,5", 2.5f },
        { "drive_db", "-3db", -3.0f },
        { "output_db", "-0.26DB", -0.3f },
        { "mix", "75.0 %", 75.0f },
        { "mix", "45%", 45.0f },
        { "mono_low", "100 Hz", 0.537f }, // log(100 / 20) / log(20), to the nearest step
        { "mono_low", "120hz", 0.598f },
        { "mono_low", "0.15 kHz", 0.673f },
        { "mono_low", "400 Hz", 1.0f },
        { "mono_low", "1000 Hz", 1.0f },
        { "mono_low", "20 Hz", 0.03f }, // the lowest frequency still switches the stage on
        { "mono_low", "Off", 0.0f },
        { "mono_low", "OFF", 0.0f },
        { "mono_low", "0", 0.0f },
        { "threshold_steps", "84", 84.0f },
        { "threshold_steps", "-3.7 dBFS", 84.0f },
        { "threshold_steps",
          "\xe2\x88\x92"
          "3.7 dbfs",
          84.0f },
        { "threshold_steps", "-2.1 dB", 101.0f },
        { "threshold_steps", "0", 127.0f },
        { "curve", "Tanh", 2.0f },
        { "curve", "hard", 1.0f },
        { "oversampling", "8x", 2.0f },
        { "oversampling", "OFF", 0.0f },
        { "stereo_mode", "mid/side", 2.0f },
        { "stereo_mode", " Linked ", 1.0f },
        { "side_drive_db", "-20 dB", -12.0f },
    };

    MarvokinProcessor p;
    for (const auto& c : cases)
    {
        auto& parameter = param (p, c.id);
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValueForText (juce::String::fromUTF8 (c.text))), c.value,
                     1e-5f)
            << c.id << " '" << c.text << "'";
    }
}

// A text that is not a value of the parameter leaves it where it is.
TEST (Parameters, UnreadableTextsKeepTheValue)
{
    const struct
    {
        const char* id;
        const char* text;
    } cases[] {
        { "drive_db", "3 Hz" },         { "drive_db", "loud" }, { "drive_db", "" },       { "drive_db", "1e3" },
        { "drive_db", "--3" },          { "mix", "45 dB" },     { "mono_low", "on" },     { "mono_low", "120 dB" },
        { "threshold_steps", "84 Hz" }, { "curve", "Soft" },    { "oversampling", "2x" },
    };

    MarvokinProcessor p;
    for (const auto& c : cases)
    {
        auto& parameter = param (p, c.id);
        parameter.setValueNotifyingHost (0.25f);
        const float before = parameter.getValue();
        EXPECT_EQ (parameter.getValueForText (c.text), before) << c.id << " '" << c.text << "'";
    }
}

// Every parameter's text reads back as the value it shows: text (read (text (v))) == text (v),
// and the value itself where the text holds every digit of it (all but mono-low's whole hertz).
TEST (Parameters, EveryTextRoundTrips)
{
    MarvokinProcessor p;
    for (const auto& row : marvokin::kParams)
    {
        auto& parameter = param (p, row.id);
        for (int k = 0; k <= 200; ++k)
        {
            const float normalised = parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue (
                row.start + (row.end - row.start) * (float) k / 200.0f));
            const auto text = parameter.getText (normalised, 100);
            const float readBack = parameter.getValueForText (text);
            EXPECT_EQ (parameter.getText (readBack, 100), text) << row.id;
            if (row.text != marvokin::ParamText::hertz)
            {
                EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (readBack), parameter.convertFrom0to1 (normalised))
                    << row.id << " '" << text << "'";
            }
        }
    }
}

TEST (Parameters, HostValuesAreSnappedAndClamped)
{
    const struct
    {
        const char* id;
        float normalised;
        float value;
    } cases[] {
        { "drive_db", 0.5f, 9.0f },
        { "drive_db", 0.50111f, 9.0f },
        { "drive_db", 1.5f, 24.0f },
        { "threshold_steps", -1.0f, 1.0f },
        { "threshold_steps", 2.0f, 127.0f },
        { "threshold_steps", 0.5f, 64.0f },
        { "curve", 0.6f, 1.0f },
        { "oversampling", 1.0f, 2.0f },
        { "mono_low", 0.0304f, 0.03f },
        { "mix", 0.4567f, 45.7f },
    };

    MarvokinProcessor p;
    for (const auto& c : cases)
    {
        auto& parameter = param (p, c.id);
        parameter.setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (p.apvts.getRawParameterValue (c.id)->load(), c.value, 1.0e-5f) << c.id << " at " << c.normalised;
    }
}

TEST (Parameters, OneNamelessProgramAndNoMidi)
{
    MarvokinProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (3);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getName(), "Marvokin");
}
