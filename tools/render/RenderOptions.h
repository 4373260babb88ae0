#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace marvokin::render
{

/** What the command line asks for. */
struct RenderOptions
{
    juce::File input, output;
    std::vector<juce::File> inputs; // with --out-dir: every input, each written there under its name
    juce::File outDir;
    juce::StringPairArray settings; // parameter ID -> value text, in the order given
    std::vector<int> blockSizes { 512 };
    juce::String presetName; // a factory or user preset, applied before the settings
    juce::File presetFile;   // a preset file, the same
    bool listPresets = false;
    bool force = false;
    bool matchLoudness = false;          // scale the output to the input's integrated loudness
    std::optional<double> truePeakLimit; // dBTP the output's true peak stays at or below (after matching)
    bool progress = true;                // the progress bar on a terminal (off for several files)
    bool help = false;
    bool version = false;
};

/** Parses the arguments (without the program name). On a mistake returns nothing and sets
    `error` to one line that says what is wrong. */
std::optional<RenderOptions> parseArguments (const juce::StringArray& args, juce::String& error);

/** The usage text. */
juce::String usage();

} // namespace marvokin::render
