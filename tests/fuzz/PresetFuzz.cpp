// libFuzzer target: arbitrary bytes as a user's preset file, loaded the way the editor and the
// renderer load one (PresetStore::load, from a file in a preset folder), then applied to a
// processor as the renderer applies it. Run by scripts/fuzz-presets.
//
// A file that loads must give values of known parameters only, each a finite number; applied,
// every parameter holds a finite value inside its range; and the values, written as a preset file
// and read back, are the same values. Any failure aborts, which libFuzzer reports as a crash with
// the input that caused it.

#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "state/PresetStore.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

[[noreturn]] void fail (const juce::String& what)
{
    std::fprintf (stderr, "preset fuzz: %s\n", what.toRawUTF8());
    std::abort();
}

const juce::String presetName { "Fuzzed" };

struct Fixture
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File file = folder.getChildFile (presetName + marvokin::PresetStore::fileExtension);
    MarvokinProcessor processor;

    Fixture() { folder.createDirectory(); }
};

Fixture& fixture()
{
    static auto* f = new Fixture(); // never destroyed: JUCE may already be shut down at exit
    return *f;
}

bool isKnown (const juce::String& id)
{
    for (const auto* known : marvokin::paramIds::all)
        if (id == known)
            return true;
    return false;
}

void check (const marvokin::PresetValues& values)
{
    for (const auto& [id, value] : values.values)
        if (! isKnown (id) || ! std::isfinite (value))
            fail ("loaded " + id + " = " + juce::String (value));

    auto& processor = fixture().processor;
    values.applyTo (processor.apvts, false, { marvokin::paramId (marvokin::Param::bypass) });
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = processor.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail (ranged->paramID + " out of range: " + juce::String (value));
    }

    const auto text = values.toXmlText().toStdString();
    juce::String problem;
    const auto again = marvokin::PresetValues::fromXmlText (juce::MemoryBlock (text.data(), text.size()), problem);
    if (! again || again->values != values.values)
        fail ("the values written as a preset read back otherwise (" + problem + "): " + juce::String (text));
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInit);
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    if (! f.file.replaceWithData (data, size))
        fail ("cannot write " + f.file.getFullPathName());

    juce::String error;
    const auto values = marvokin::PresetStore (f.folder).load (presetName, error);
    if (values)
        check (*values);
    else if (error.isEmpty() || error.containsAnyOf ("\r\n"))
        fail ("a preset that does not load must say why, in one line: '" + error + "'");
    return 0;
}
